#include "fake_portal.h"

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace gf::test {
namespace {

// Reads one byte at a time up to a newline, so nothing past the address line is consumed. The
// newline is dropped, and end of pipe or a read error ends the line early.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Turns a unique bus name into the form used in the request path: a leading ':' is removed and
// dots become underscores, so ':1.42' gives '1_42'.
std::string escaped_sender(const char* unique_name) {
  std::string sender = unique_name;
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return sender;
}

// Walks OpenFile's arguments in order: parent window (skipped), title, then the options dictionary
// of string keys to variants. Unknown keys are ignored.
OpenFileRequest parse_request(DBusMessage* call) {
  OpenFileRequest request;
  DBusMessageIter args;
  dbus_message_iter_init(call, &args);
  dbus_message_iter_next(&args);  // parent window
  const char* title = nullptr;
  dbus_message_iter_get_basic(&args, &title);
  request.title = title;
  dbus_message_iter_next(&args);
  DBusMessageIter dict;
  dbus_message_iter_recurse(&args, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    const std::string name = key;
    if (name == "handle_token") {
      const char* token = nullptr;
      dbus_message_iter_get_basic(&value, &token);
      request.handle_token = token;
    } else if (name == "directory" || name == "modal") {
      // directory and modal are both booleans; the conditional below picks which field receives
      // the flag.
      dbus_bool_t flag = FALSE;
      dbus_message_iter_get_basic(&value, &flag);
      (name == "directory" ? request.directory : request.modal) = flag;
    } else if (name == "current_folder") {
      DBusMessageIter bytes;
      dbus_message_iter_recurse(&value, &bytes);
      const char* data = nullptr;
      int length = 0;
      dbus_message_iter_get_fixed_array(&bytes, &data, &length);
      std::string folder(data, static_cast<std::size_t>(length));
      // The folder arrives as a byte array that may end in a NUL; it is kept without it, so "/x\0"
      // becomes "/x".
      if (!folder.empty() && folder.back() == '\0') folder.pop_back();
      request.current_folder = folder;
    }
  }
  return request;
}

void send_response(DBusConnection* connection, const std::string& path, const char* destination,
                   std::uint32_t response, const std::string& uri) {
  // The Response signal goes from the request path to the caller only. Its results a{sv} hold
  // "uris" as an array of one string when the response is 0, and stay empty otherwise.
  DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
  dbus_message_set_destination(signal, destination);
  DBusMessageIter args;
  DBusMessageIter dict;
  DBusMessageIter entry;
  DBusMessageIter variant;
  DBusMessageIter uris;
  dbus_message_iter_init_append(signal, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &response);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  if (response == 0) {
    const char* key = "uris";
    const char* value = uri.c_str();
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
    dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&variant, &uris);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(&args, &dict);
  dbus_connection_send(connection, signal, nullptr);
  dbus_connection_flush(connection);
  dbus_message_unref(signal);
}

}  // namespace

PrivateBus::PrivateBus(const std::filesystem::path& folder) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // unix:dir= has the daemon create its socket in `folder`. --print-address=1 writes the resulting
  // address to stdout, which the spawn actions redirect into the pipe's write end.
  const std::string address_option = "--address=unix:dir=" + folder.string();
  std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--print-address=1", address_option};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so read_line sees end of file if the daemon exits without
  // printing.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start dbus-daemon");
  }
  address_ = read_line(fds[0]);
  close(fds[0]);
  if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus() {
  // SIGTERM ends the daemon, and waitpid reaps it so no zombie process remains.
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

FakePortal::FakePortal(const std::string& bus_address, Behaviour behaviour) : behaviour_(std::move(behaviour)) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(bus_address.c_str(), &error);
  // DO_NOT_QUEUE makes the request fail rather than wait when another owner holds the name, so the
  // constructor throws instead of running without the name.
  if (!connection || !dbus_bus_register(connection, &error) ||
      dbus_bus_request_name(connection, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    dbus_error_free(&error);
    throw std::runtime_error("fake portal cannot take its name");
  }
  // The connection goes to the thread, which from here on is the only user of it and closes it at
  // the end.
  thread_ = std::thread([this, connection] { serve(connection); });
}

FakePortal::~FakePortal() {
  // The loop sees the flag after at most one 20 ms wait, so the join returns shortly.
  stop_ = true;
  thread_.join();
}

std::optional<OpenFileRequest> FakePortal::request() const {
  const std::lock_guard lock(mutex_);
  return request_;
}

void FakePortal::serve(void* raw_connection) {
  auto* connection = static_cast<DBusConnection*>(raw_connection);
  while (!stop_) {
    // Waits at most 20 ms for traffic, so stop_ is checked again regularly.
    dbus_connection_read_write(connection, 20);
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
      if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile")) {
        const OpenFileRequest request = parse_request(message);
        {
          const std::lock_guard lock(mutex_);
          // Recorded before any reply goes out, so once the caller has its answer, request()
          // already holds this request.
          request_ = request;
        }
        DBusMessage* reply = nullptr;
        if (behaviour_.no_backend) {
          reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "No such interface");
          dbus_connection_send(connection, reply, nullptr);
        } else {
          const char* sender = dbus_message_get_sender(message);
          // Built from the sender's escaped name and the caller's own handle_token, so the caller
          // can know the path ahead of the reply.
          const std::string path =
              "/org/freedesktop/portal/desktop/request/" + escaped_sender(sender) + "/" + request.handle_token;
          const char* path_chars = path.c_str();
          reply = dbus_message_new_method_return(message);
          dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path_chars, DBUS_TYPE_INVALID);
          dbus_connection_send(connection, reply, nullptr);
          send_response(connection, path, sender, behaviour_.response, behaviour_.uri);
        }
        dbus_message_unref(reply);
        dbus_connection_flush(connection);
      }
      // Every popped message is released here; messages other than OpenFile get no reply.
      dbus_message_unref(message);
    }
  }
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

}  // namespace gf::test
