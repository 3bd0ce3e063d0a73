/*
 * Asks the desktop portal's FileChooser for a folder over a private session-bus connection, and
 * blocks until the answer comes. portal_choose_folder connects, derives the request path from its
 * own unique bus name and a fresh token, and subscribes to Response there. It then sends OpenFile
 * with the directory and modal options set. The reply carries the handle under which the portal
 * will answer; when that handle differs from the predicted path, it is watched too.
 * wait_for_response then reads messages until the matching Response arrives. A non-zero response
 * code or a result without a usable first uri gives Cancelled, and any failure before the dialog
 * is shown gives Unavailable.
 */
#include "app/platform/portal_folder_chooser.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "app/platform/file_uri.h"

namespace gf {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// A private connection has to be closed by its owner before its last reference goes.
struct ConnectionCloser {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Frees the error's message on scope exit, whether or not a call set it. Copying is deleted, so
// that message is freed only once.
struct Error {
  DBusError error;
  Error() { dbus_error_init(&error); }
  ~Error() { dbus_error_free(&error); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  bool is_set() const { return dbus_error_is_set(&error); }
};

// The session bus named by DBUS_SESSION_BUS_ADDRESS, else the one in
// XDG_RUNTIME_DIR. A private connection of our own, so closing it never disturbs
// another user of the shared session connection in this process; opened from the
// address read now (libdbus's own session look-up keeps the first address it read).
Connection connect_session_bus() {
  std::string address;
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named != nullptr && *named != '\0') {
    address = named;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With neither source there is no bus to reach, and the caller gives Unavailable.
    if (runtime == nullptr || *runtime == '\0') return nullptr;
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    if (!std::filesystem::exists(socket, ec)) return nullptr;
    address = "unix:path=" + socket.string();
  }
  Error error;
  Connection connection(dbus_connection_open_private(address.c_str(), &error.error));
  if (!connection) return nullptr;
  // A lost bus must not end the process. wait_for_response sees the loss as a failed read instead.
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  // A private connection does not register itself. Without this it has no unique name for
  // request_path to use.
  if (!dbus_bus_register(connection.get(), &error.error)) return nullptr;
  return connection;
}

// The object path under which the portal will answer a request with `token`.
std::string request_path(DBusConnection* connection, const std::string& token) {
  // The unique name ":1.42" becomes "1_42", so token t is answered at
  // /org/freedesktop/portal/desktop/request/1_42/t.
  std::string sender = dbus_bus_get_unique_name(connection);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

bool watch_response(DBusConnection* connection, const std::string& path) {
  const std::string rule = "type='signal',interface='" + std::string(kRequest) + "',member='Response',path='" + path + "'";
  Error error;
  dbus_bus_add_match(connection, rule.c_str(), &error.error);
  return !error.is_set();
}

// Appends one {sv} entry: `key`, then the value that `value` points to, of basic `type` wrapped in
// a variant of `signature`. For a string, `value` points to the char pointer.
void append_option(DBusMessageIter* dict, const char* key, int type, const char* signature, const void* value) {
  DBusMessageIter entry;
  DBusMessageIter variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

// The folder as a NUL-terminated byte array, the portal's form of a path.
void append_folder_option(DBusMessageIter* dict, const char* key, const std::string& folder) {
  DBusMessageIter entry;
  DBusMessageIter variant;
  DBusMessageIter bytes;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant);
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &bytes);
  const char* data = folder.c_str();
  // The size includes the terminating NUL, so "/home/a" goes as 8 bytes.
  dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(folder.size() + 1));
  dbus_message_iter_close_container(&variant, &bytes);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

Message open_file_call(std::string_view title, const std::optional<std::filesystem::path>& initial,
                       const std::string& token) {
  // OpenFile takes a parent window string, a title string and an a{sv} options dictionary, in that
  // order.
  Message call(dbus_message_new_method_call(kPortalService, kPortalPath, kFileChooser, "OpenFile"));
  if (!call) return nullptr;
  const std::string parent_window;
  const std::string title_text(title);
  const char* parent = parent_window.c_str();
  const char* title_chars = title_text.c_str();
  DBusMessageIter args;
  DBusMessageIter options;
  dbus_message_iter_init_append(call.get(), &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title_chars);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  const char* token_chars = token.c_str();
  // The value is a dbus_bool_t rather than a bool, because the BOOLEAN type is read through the
  // pointer as a 32-bit value.
  const dbus_bool_t yes = TRUE;
  append_option(&options, "handle_token", DBUS_TYPE_STRING, "s", &token_chars);
  append_option(&options, "modal", DBUS_TYPE_BOOLEAN, "b", &yes);
  append_option(&options, "directory", DBUS_TYPE_BOOLEAN, "b", &yes);
  if (initial) append_folder_option(&options, "current_folder", initial->string());
  dbus_message_iter_close_container(&args, &options);
  return call;
}

// The first entry of the "uris" result, as a local path.
std::optional<std::filesystem::path> chosen_folder(DBusMessageIter* results) {
  if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return std::nullopt;
  DBusMessageIter dict;
  dbus_message_iter_recurse(results, &dict);
  // Entries with other keys are skipped. A "uris" value that is not an array of strings, or is an
  // empty array, gives nothing.
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&dict, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&entry, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter uris;
    dbus_message_iter_recurse(&variant, &uris);
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return std::nullopt;
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    return path_from_file_uri(uri);
  }
  return std::nullopt;
}

PortalChoice read_response(DBusMessage* signal) {
  DBusMessageIter args;
  // A first argument that is not a uint32 is read as a cancel, and so is any non-zero code.
  if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
    return {PortalOutcome::Cancelled, {}};
  }
  dbus_uint32_t response = 2;
  dbus_message_iter_get_basic(&args, &response);
  if (response != 0 || !dbus_message_iter_next(&args)) return {PortalOutcome::Cancelled, {}};
  std::optional<std::filesystem::path> folder = chosen_folder(&args);
  // A success code without a usable uri still gives Cancelled, not Unavailable.
  if (!folder) return {PortalOutcome::Cancelled, {}};
  return {PortalOutcome::Chosen, std::move(*folder)};
}

// Waits until the portal's Response for `path` arrives; Unavailable when the
// bus goes away first.
PortalChoice wait_for_response(DBusConnection* connection, const std::string& path) {
  for (;;) {
    // Every queued message is drained before the next read. Messages that are not this request's
    // Response are dropped.
    while (DBusMessage* raw = dbus_connection_pop_message(connection)) {
      Message message(raw);
      const char* from = dbus_message_get_path(message.get());
      if (dbus_message_is_signal(message.get(), kRequest, "Response") && from != nullptr && path == from) {
        return read_response(message.get());
      }
    }
    // This blocks without a time-out until data moves. It returns false only when the connection
    // is gone, which gives the default Unavailable.
    if (!dbus_connection_read_write(connection, -1)) return {};
  }
}

std::string next_token() {
  // The process id plus a per-process atomic counter keeps tokens apart between calls, threads and
  // processes.
  static std::atomic<unsigned> counter = 0;
  return "glimmerfen_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace

PortalChoice portal_choose_folder(std::string_view title, const std::optional<std::filesystem::path>& initial) {
  const Connection connection = connect_session_bus();
  // Every early return gives the default PortalChoice, Unavailable.
  if (!connection) return {};
  const std::string token = next_token();
  // Subscribed before the call, so an answer that comes at once is not missed.
  const std::string expected = request_path(connection.get(), token);
  if (!watch_response(connection.get(), expected)) return {};
  const Message call = open_file_call(title, initial, token);
  if (!call) return {};
  Error error;
  // Only the call's reply is awaited here. The choice itself arrives later as the Response signal.
  const Message reply(dbus_connection_send_with_reply_and_block(connection.get(), call.get(),
                                                                DBUS_TIMEOUT_USE_DEFAULT, &error.error));
  if (!reply) return {};  // ServiceUnknown, UnknownMethod, a time-out: no dialog was shown
  const char* handle = nullptr;
  if (!dbus_message_get_args(reply.get(), &error.error, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)) return {};
  // Portals older than the handle_token option answer under a path of their own.
  if (expected != handle && !watch_response(connection.get(), handle)) return {};
  // `handle` points into `reply`, which lives until this function returns, so the wait can use it.
  return wait_for_response(connection.get(), handle);
}

}  // namespace gf
