# The .incbin embedding shared by the generated sources of gf_embed_data and gf_embed_assets.
#
# gf_incbin_macro(<out>) sets <out> to the definition of GF_INCBIN(sym, "file"): it assembles
# the file's bytes into .rodata (16-byte aligned) between the hidden symbols sym_begin and
# sym_end, so that the program never opens the file.
# gf_incbin(<var> <sym> <file>) appends to <var> the line that embeds <file> as <sym>.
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
