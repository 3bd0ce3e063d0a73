// The streamed archive written into a file given by descriptor or path.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/errno_text.h"
#include "mpq/mpq_file_sink.h"

namespace gf {

Result<std::uint64_t> mpq_build_to_fd(const MpqCryptTable& table, const RecipeMeta& meta,
                                      std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                      const MpqBuildProgress& progress, int fd, const MpqBuildOptions& options) {
  MpqFileSink sink(fd);
  return mpq_build_streamed(table, meta, rows, supplier, progress, sink, options);
}

Result<std::uint64_t> mpq_build_to_file(const MpqCryptTable& table, const RecipeMeta& meta,
                                        std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                        const MpqBuildProgress& progress, const std::filesystem::path& path,
                                        const MpqBuildOptions& options) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_text(errno));
  auto built = mpq_build_to_fd(table, meta, rows, supplier, progress, fd, options);
  if (built && ::fsync(fd) != 0) built = fail(errno_text(errno));
  if (::close(fd) != 0 && built) built = fail(errno_text(errno));
  return built;
}

}  // namespace gf
