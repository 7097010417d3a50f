# Run by CPack on the staged tree, after `cmake --install` has laid it out and before it is packed: what
# a Debian maintainer's tools do to a package's files. Manual pages are compressed, the changelog lies
# beside the copyright file, and the programs lose the compiler's identification notes. Whatever the
# install lays out is carried; only its form changes.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "no staged programs under ${root}")
endif()

# gzip -9n: the strongest compression, and no name or time stamp inside, so that the same files make
# the same package.
function(trasobot_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB_RECURSE manualPages LIST_DIRECTORIES false "${root}/share/man/*")
foreach(page IN LISTS manualPages)
  if(page MATCHES "\\.gz$")
    continue()
  endif()
  if(IS_SYMLINK "${page}")
    # A page that is another page's alias points at the compressed one.
    file(READ_SYMLINK "${page}" target)
    file(REMOVE "${page}")
    file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
  else()
    trasobot_gzip("${page}")
  endif()
endforeach()

set(docs "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY_FILE "${CPACK_TRASOBOT_CHANGELOG}" "${docs}/changelog")
file(CHMOD "${docs}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
trasobot_gzip("${docs}/changelog")

# Every ELF file loses .comment (the compiler's version, once per object file linked in) and .note.
file(GLOB_RECURSE stagedFiles LIST_DIRECTORIES false "${root}/*")
foreach(staged IN LISTS stagedFiles)
  if(IS_SYMLINK "${staged}")
    continue()
  endif()
  file(READ "${staged}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_TRASOBOT_OBJCOPY}" --remove-section=.comment --remove-section=.note
                            "${staged}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
