# The .incbin embedding shared by the generated sources of gf_embed_data and gf_embed_assets.
#
# gf_incbin_macro(<out>) sets <out> to the definition of GF_INCBIN(sym, "file"): it assembles
# the file's bytes into .rodata (16-byte aligned) between the hidden symbols sym_begin and
# sym_end, so that the program never opens the file.
# gf_incbin(<var> <sym> <file>) appends to <var> the line that embeds <file> as <sym>.
# gf_incbin_source(<target> <source> [<file>...]) adds the generated <source>, whose lines
# embed the <file>s, to <target>, and rebuilds its object whenever one of them changes.
include_guard(GLOBAL)

function(gf_incbin_macro out)
  set(${out} [=[
#define GF_INCBIN(sym, file)                                                           \
  extern "C" __attribute__((visibility("hidden"))) const std::uint8_t sym##_begin[]; \
  extern "C" __attribute__((visibility("hidden"))) const std::uint8_t sym##_end[];   \
  __asm__(".section .rodata\n.balign 16\n" #sym "_begin:\n.incbin " #file "\n" #sym "_end:\n.previous\n");
]=] PARENT_SCOPE)
endfunction()

function(gf_incbin var sym file)
  set(${var} "${${var}}GF_INCBIN(${sym}, \"${file}\")\n" PARENT_SCOPE)
endfunction()

# The compiler's dependency list names what the preprocessor read, never a file that the
# assembler pulls in with .incbin, so the object follows an edited file only through the
# dependencies given here (OBJECT_DEPENDS). Those belong to the source's own compile step:
# inside a unity build's unity_N.cxx the source has none, and the build would keep the old
# bytes. The source is therefore always compiled alone.
function(gf_incbin_source target source)
  target_sources(${target} PRIVATE "${source}")
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON OBJECT_DEPENDS "${ARGN}")
endfunction()
