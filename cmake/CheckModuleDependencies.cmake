# cmake -DGF_MODULE_LIST=<file> [-DGF_INCLUDE_ROOT=<folder>] -P CheckModuleDependencies.cmake
# Compares what each module includes with what it declares. GF_MODULE_LIST has one line
# per module, "name|folder|dep,dep,...|family,family,..." (gf_module records it; a relative
# folder is taken from the list's own folder). GF_INCLUDE_ROOT is the folder that includes
# are written from (default: the list's folder), so "dep/header.h" is a header of the module
# whose folder is GF_INCLUDE_ROOT/dep.
#
# A module is its folder with every subfolder that is not a module of its own, and an
# include belongs to the deepest module whose folder holds it: "app/views/toolkit.h" is
# app_views's when src/app/views is a module, app's otherwise. A module must declare every
# module whose headers it includes and no module it does not include. The last field names
# families of system headers (below) that the module must never include, in either form of
# #include. The sources are read each time this runs, so an edited include is caught
# without configuring again.
cmake_minimum_required(VERSION 3.25)
if(NOT GF_MODULE_LIST OR NOT EXISTS "${GF_MODULE_LIST}")
  message(FATAL_ERROR "GF_MODULE_LIST names no module list: \"${GF_MODULE_LIST}\"")
endif()

# The families a module can rule out, each as the beginnings of its include paths.
set(header_families imgui sdl gl dbus fontconfig)
set(family_imgui "imgui" "backends/imgui_impl_")
set(family_sdl "SDL")
set(family_gl "GL/" "GLES" "EGL/" "KHR/" "epoxy/" "glad/" "SDL_opengl")
set(family_dbus "dbus/" "dbus-1.0/")
set(family_fontconfig "fontconfig/")

file(STRINGS "${GF_MODULE_LIST}" lines)
cmake_path(ABSOLUTE_PATH GF_MODULE_LIST OUTPUT_VARIABLE list_file)
cmake_path(GET list_file PARENT_PATH list_dir)
if(NOT GF_INCLUDE_ROOT)
  set(GF_INCLUDE_ROOT "${list_dir}")
endif()
cmake_path(ABSOLUTE_PATH GF_INCLUDE_ROOT NORMALIZE OUTPUT_VARIABLE include_root)

# Per module: its folder, its include prefix (the folder as includes name it), what it
# declares and the header families it rules out.
set(names "")
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 folder)
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${list_dir}" NORMALIZE)
  string(REGEX REPLACE "/$" "" folder "${folder}")
  file(RELATIVE_PATH prefix "${include_root}" "${folder}")
  list(LENGTH fields count)
  set(declared "")
  set(ruled_out "")
  if(count GREATER 2)
    list(GET fields 2 declared)
    string(REPLACE "," ";" declared "${declared}")
  endif()
  if(count GREATER 3)
    list(GET fields 3 ruled_out)
    string(REPLACE "," ";" ruled_out "${ruled_out}")
  endif()
  list(APPEND names ${name})
  set(folder_${name} "${folder}")
  set(prefix_${name} "${prefix}")
  set(declared_${name} "${declared}")
  set(ruled_out_${name} "${ruled_out}")
endforeach()

# The module (of `candidates`) whose folder is the deepest one holding `path`, or "".
function(deepest_module path candidates property out)
  set(found "")
  set(found_length -1)
  foreach(candidate IN LISTS candidates)
    set(root "${${property}_${candidate}}")
    string(LENGTH "${root}" length)
    string(FIND "${path}" "${root}/" at)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found "${candidate}")
      set(found_length ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(name IN LISTS names)
  foreach(family IN LISTS ruled_out_${name})
    if(NOT family IN_LIST header_families)
      list(JOIN header_families ", " known)
      string(APPEND faults "  module ${name} rules out ${family}, which names no family of headers (${known})\n")
    endif()
  endforeach()

  file(GLOB_RECURSE files "${folder_${name}}/*.h" "${folder_${name}}/*.cpp")
  set(included "")
  foreach(file IN LISTS files)
    deepest_module("${file}" "${names}" folder owner)
    if(NOT owner STREQUAL name)
      continue()  # read with the module of the subfolder
    endif()
    file(RELATIVE_PATH shown "${include_root}" "${file}")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[^<\"]*([<\"])([^>\"]+)([>\"]).*$" "\\1\\2\\3" written "${include}")
      string(REGEX REPLACE "^.(.*).$" "\\1" path "${written}")
      foreach(family IN LISTS ruled_out_${name})
        foreach(start IN LISTS family_${family})
          string(FIND "${path}" "${start}" at)
          if(at EQUAL 0)
            string(APPEND faults "  ${shown} includes ${written}, one of the ${family} headers module ${name} must never include\n")
            break()
          endif()
        endforeach()
      endforeach()
      deepest_module("${path}" "${names}" prefix used)
      if(used AND NOT used STREQUAL name)
        list(APPEND included ${used})
        if(NOT used IN_LIST declared_${name})
          string(APPEND faults "  ${shown} includes ${prefix_${used}}/ but module ${name} does not declare gf_${used}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(dep IN LISTS declared_${name})
    # Libraries that are not modules (generated data, say) have no headers to include.
    if(dep IN_LIST names AND NOT dep IN_LIST included)
      string(APPEND faults "  module ${name} declares gf_${dep} but includes no header of it\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The includes of the modules break what the modules declare:\n${faults}")
endif()
list(LENGTH names count)
message(STATUS "${count} modules declare exactly the modules they include and none includes a header it rules out")
