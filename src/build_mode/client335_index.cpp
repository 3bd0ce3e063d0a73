#include "build_mode/client335_index.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <system_error>

#include "common/regular_file.h"
#include "common/text.h"

namespace gf {

std::string mpq_key(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '/') c = '\\';
  }
  // The root locale: no Turkish dotted I, but full mappings such as "ß" -> "SS".
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(slashed.data(), static_cast<std::int32_t>(slashed.size())));
  text.toUpper(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

// The name an archive reads a listed path by: as listed (the name hash folds only ASCII
// letters), except that '/' becomes '\': the file key of an encrypted file comes from the
// name after the last '\' alone.
std::string listed_spelling(std::string_view line) {
  std::string name(line);
  std::ranges::replace(name, '/', '\\');
  return name;
}

// The distinct lines of one listfile, each kept as its place in the text and its hash: 12
// bytes a line in one table. A set of views would make an allocation of each line, and for
// millions of names making and freeing those took as long as indexing the names themselves.
class DistinctLines {
 public:
  explicit DistinctLines(std::string_view text) : text_(text), slots_(kFirstSlots) {}

  // True the first time `line`, a part of the text that is not empty, is given.
  bool insert(std::string_view line) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(line));
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.length == 0) {
        slots_[i] = Slot{hash, static_cast<std::uint32_t>(line.data() - text_.data()),
                         static_cast<std::uint32_t>(line.size())};
        ++count_;
        return true;
      }
      if (slot.hash == hash && text_.substr(slot.offset, slot.length) == line) return false;
    }
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // 0: free, as no line kept is empty
  };
  // A power of two, as every size after it; the table never holds more slots than 32 bits
  // of hash can choose between, for a listfile has fewer lines than bytes.
  static constexpr std::size_t kFirstSlots = 1024;
  static_assert(2 * kClient335ListfileLimit <= std::numeric_limits<std::uint32_t>::max());

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.length == 0) continue;
      std::size_t i = slot.hash & (slots_.size() - 1);
      while (slots_[i].length != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::string_view text_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

Result<Client335Index> Client335Index::build(std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path given{std::string(path)};
  std::error_code ec;
  const fs::path data = fs::is_directory(given / "Data", ec) ? given / "Data" : given;
  if (!fs::is_directory(data, ec)) return fail("3.3.5a client folder not found: " + std::string(path));

  // The listing's own order differs between file systems; byte order of the file names makes
  // the same client give the same bytes everywhere.
  std::vector<fs::path> entries;
  fs::directory_iterator it(data, ec);
  if (ec) return fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    if (it->path().has_filename()) entries.push_back(it->path());
  }
  if (ec) return fail(ec.message());
  std::ranges::sort(entries, {}, [](const fs::path& entry) { return entry.filename().native(); });

  Client335Index index;
  for (const fs::path& entry : entries) {
    const std::string archive_name = ascii_lower(lossy_utf8(entry.filename().native()));
    if (archive_name.size() < 4 || !archive_name.ends_with(".mpq")) continue;
    // Only a regular file (also through a link) can be an archive; a device is not even opened.
    if (!refuse_non_regular(entry)) continue;
    auto archive = mpq_open(entry);
    if (!archive) continue;
    if (!index.add_listfile(*archive, archive_name)) continue;
    index.archives_.insert_or_assign(archive_name, entry);
  }
  return index;
}

bool Client335Index::add_listfile(const MpqArchive& archive, const std::string& archive_name) {
  const auto block = mpq_find_block(archive, "(listfile)");
  if (!block || *block >= archive.block_count) return true;
  if (mpq_block_entry(archive, *block).unpacked_size > kClient335ListfileLimit) return false;
  const auto listfile = mpq_read_block(archive, *block, "(listfile)");
  if (!listfile) return true;
  // Each line is decoded on its own, in place when it is valid UTF-8: no invalid sequence
  // reaches across the line feed, so this is the decoding of the whole text, never copied.
  const std::string_view text(reinterpret_cast<const char*>(listfile->data()), listfile->size());
  // A line this listfile has already given adds nothing: a repeat cannot change which
  // archive is tried first, nor which name it is read by.
  DistinctLines seen(text);
  std::string decoded;
  for (std::string_view rest = text; !rest.empty();) {
    const auto newline = rest.find('\n');
    const std::string_view line = trim_unicode_space(rest.substr(0, newline));
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (line.empty() || !seen.insert(line)) continue;
    std::string_view name = line;
    if (!is_valid_utf8(line)) {
      decoded = lossy_utf8(line);
      name = decoded;
    }
    by_path_[mpq_key(name)].push_back(Client335Listing{archive_name, listed_spelling(name)});
  }
  return true;
}

const MpqArchive* Client335Index::archive_for_read(const std::string& name) const {
  {
    std::lock_guard lock(cache_mutex_);
    if (const auto cached = cache_.find(name); cached != cache_.end()) return &cached->second;
  }
  const auto where = archives_.find(name);
  if (where == archives_.end()) return nullptr;
  auto opened = mpq_open(where->second);
  if (!opened) return nullptr;
  std::lock_guard lock(cache_mutex_);
  // Reads of one open archive share it, and its entry stays as long as the index: an archive
  // opened meanwhile by another read keeps its place, and this one closes.
  return &cache_.try_emplace(name, std::move(*opened)).first->second;
}

std::optional<std::vector<std::uint8_t>> Client335Index::read_listed(const Client335Listing& listing,
                                                                     std::uint64_t largest) const {
  const MpqArchive* archive = archive_for_read(listing.archive);
  if (!archive) return std::nullopt;
  return mpq_read_file(*archive, listing.listed_name, largest);
}

std::optional<std::vector<std::uint8_t>> Client335Index::read(std::string_view path) const {
  return read(path, {});
}

std::optional<std::vector<std::uint8_t>> Client335Index::read(std::string_view path, std::string_view archive_stem,
                                                              std::uint64_t largest) const {
  const auto listed = by_path_.find(mpq_key(path));
  if (listed == by_path_.end()) return std::nullopt;
  // Archive names end in ".mpq"; the stem is what comes before.
  const std::string wanted = ascii_lower(std::string(archive_stem)) + ".mpq";
  const auto is_named = [&](const Client335Listing& listing) { return !archive_stem.empty() && listing.archive == wanted; };
  for (const bool named_pass : {true, false}) {
    for (const Client335Listing& listing : listed->second) {
      if (is_named(listing) != named_pass) continue;
      if (auto bytes = read_listed(listing, largest)) return bytes;
    }
  }
  return std::nullopt;
}

std::size_t Client335Index::cached_archive_count() const {
  std::lock_guard lock(cache_mutex_);
  return cache_.size();
}

Client335Index::Client335Index(Client335Index&& other) noexcept
    : by_path_(std::move(other.by_path_)), archives_(std::move(other.archives_)) {
  std::lock_guard lock(other.cache_mutex_);
  cache_ = std::move(other.cache_);
}

Client335Index& Client335Index::operator=(Client335Index&& other) noexcept {
  if (this != &other) {
    std::scoped_lock lock(cache_mutex_, other.cache_mutex_);
    by_path_ = std::move(other.by_path_);
    archives_ = std::move(other.archives_);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

}  // namespace gf
