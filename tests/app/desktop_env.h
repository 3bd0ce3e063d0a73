#pragma once
// Test helpers for the desktop services: environment variables set for one
// test and restored afterwards, and stand-in programs on PATH.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gf::test {

// Sets (or, with nothing, unsets) environment variables; the old values come
// back when it goes away.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes an executable shell script `folder`/`name` that appends each of its
// arguments, one a line, to `record`, then runs `body`.
void write_stand_in(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& record,
                    const std::string& body);

// The lines of a file; none when it does not exist.
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace gf::test
