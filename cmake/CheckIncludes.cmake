# The include half of the layer rule. Each library exposes only its own headers, so a header of
# another library resolves only for code that links it; but a quoted include is first looked up
# beside the including file, and any path with a ".." component ("../levels/LevelCheck.h",
# "game/match/../levels/LevelCheck.h") climbs out of the library's own folder into another one
# unseen by the link graph. Such includes are refused in the product's code.
#
# cp_check_includes(out root folder...): `out` is the list of "file:line: text" of every such
# include in the C and C++ sources under root/folder..., empty when there is none.
#
# As a script (cmake -DROOT=dir -DFOLDERS="a;b" -P CheckIncludes.cmake) it prints them and fails.

function(cp_check_includes out root)
  set(problems "")
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${root}/${folder}")
      continue()
    endif()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
      "${root}/${folder}/*.h" "${root}/${folder}/*.hpp" "${root}/${folder}/*.cpp" "${root}/${folder}/*.cc"
      "${root}/${folder}/*.c" "${root}/${folder}/*.inl")
    list(SORT sources)
    foreach(source IN LISTS sources)
      # A cheap look first: most files have no ".." in any include.
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
      if(NOT lines)
        continue()
      endif()
      file(STRINGS "${source}" all)
      file(RELATIVE_PATH name "${root}" "${source}")
      set(number 0)
      foreach(line IN LISTS all)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
          set(path "/${CMAKE_MATCH_1}/")
          if(path MATCHES "/\\.\\./")
            string(STRIP "${line}" text)
            list(APPEND problems "${name}:${number}: ${text}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED ROOT OR NOT DEFINED FOLDERS)
    message(FATAL_ERROR "usage: cmake -DROOT=dir -DFOLDERS=\"src;server\" -P CheckIncludes.cmake")
  endif()
  cp_check_includes(problems "${ROOT}" ${FOLDERS})
  if(problems)
    string(JOIN "\n  " listed ${problems})
    message(FATAL_ERROR "includes through \"..\":\n  ${listed}")
  endif()
  message(STATUS "no include through \"..\" under ${ROOT}: ${FOLDERS}")
endif()
