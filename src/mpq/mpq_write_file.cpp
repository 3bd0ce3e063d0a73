// The streamed archive written into a file given by descriptor or path.
#include <unistd.h>

#include <cerrno>

#include "common/errno_text.h"
#include "common/file_write.h"
#include "mpq/mpq_file_sink.h"

namespace gf {

Result<std::uint64_t> mpq_build_to_fd(const MpqCryptTable& table, const RecipeMeta& meta,
                                      std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                      const MpqBuildProgress& progress, int fd, const MpqBuildOptions& options) {
  // MpqFileSink places each piece at the offset the builder gives, so the stored blocks and tables
  // arrive in order and the header comes last, at offset 0.
  MpqFileSink sink(fd);
  return mpq_build_streamed(table, meta, rows, supplier, progress, sink, options);
}

Result<std::uint64_t> mpq_build_to_file(const MpqCryptTable& table, const RecipeMeta& meta,
                                        std::span<const RecipeRow> rows, const MpqBlockSupplier& supplier,
                                        const MpqBuildProgress& progress, const std::filesystem::path& path,
                                        const MpqBuildOptions& options) {
  // Made anew, never through a link planted at the name.
  auto fd = create_fresh_file(path);
  if (!fd) return fail(std::move(fd).error());
  auto built = mpq_build_to_fd(table, meta, rows, supplier, progress, fd->get(), options);
  // The sync runs only after a successful build, so a build error is never replaced; a failed sync
  // turns a finished build into the errno text.
  if (built && ::fsync(fd->get()) != 0) built = fail(errno_text(errno));
  // The descriptor is closed even after a failure, but a close error is reported only when nothing
  // failed before it, so the first error is the one returned.
  if (auto closed = fd->close(); !closed && built) built = fail(std::move(closed).error());
  return built;
}

}  // namespace gf
