# The web client's packed table: the client is built with npm (or taken from VOSTRAL_WEB_DIST)
# and packed by vostral_pack_assets. Included by host/CMakeLists.txt; sets
# VOSTRAL_WEB_ASSET_SOURCES there (empty when there is no web client to pack).
set(web_source ${PROJECT_SOURCE_DIR}/web)
set(web_sources_available FALSE)
if(VOSTRAL_WEB_DIST)
  # A given build folder: repack whenever any of its files changes (or files come or go).
  # A relative folder is taken from the top of the build tree, where cmake was pointed at it.
  file(REAL_PATH ${VOSTRAL_WEB_DIST} web_dist BASE_DIRECTORY ${CMAKE_BINARY_DIR})
  if(NOT IS_DIRECTORY ${web_dist})
    message(FATAL_ERROR "VOSTRAL_WEB_DIST is not a folder: ${VOSTRAL_WEB_DIST}")
  endif()
  file(GLOB_RECURSE web_dist_files CONFIGURE_DEPENDS ${web_dist}/*)
  set(web_dist_depends ${web_dist_files})
  set(web_sources_available TRUE)
else()
  # Until the web project exists there is nothing to build; the glob makes the configure step
  # rerun once package.json appears.
  file(GLOB web_package_json CONFIGURE_DEPENDS ${web_source}/package.json)
  if(web_package_json)
    find_program(VOSTRAL_NPM npm REQUIRED)
    # Every file at the client's top and in its folders: a folder that appears is picked up at
    # the next build (the top-level glob is checked again at every build). node_modules and the
    # build's own output are never walked, and tests are no input of the build.
    file(GLOB web_entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${web_source}/*)
    list(FILTER web_entries EXCLUDE REGEX "/(node_modules|dist)$")
    set(web_inputs)
    foreach(entry IN LISTS web_entries)
      if(IS_DIRECTORY ${entry})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${entry}/*)
        list(APPEND web_inputs ${found})
      else()
        list(APPEND web_inputs ${entry})
      endif()
    endforeach()
    list(FILTER web_inputs EXCLUDE REGEX "\\.(test|bench)\\.tsx?$")
    # The noise suppressor's module goes into web/public/ before the client is built, so no build
    # packs a client without it. The script runs at every build and rewrites the module only when
    # its inputs changed (it keeps RNNoise's sources, downloaded once, in build/denoiser/); the
    # client is built again only then.
    set(denoiser_module ${web_source}/public/wasm/audio-native.wasm)
    add_custom_target(vostral_denoiser_module
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build-denoiser.sh
      BYPRODUCTS ${denoiser_module}
      COMMENT "Building the noise suppressor's module (scripts/build-denoiser.sh)"
      USES_TERMINAL
      VERBATIM)
    list(FILTER web_inputs EXCLUDE REGEX "/public/wasm/audio-native\\.wasm$")
    # Vite writes web/dist; node_modules is installed by the setup script, not by the build.
    set(web_stamp ${CMAKE_CURRENT_BINARY_DIR}/web_build.stamp)
    add_custom_command(
      OUTPUT ${web_stamp}
      COMMAND ${VOSTRAL_NPM} run build
      COMMAND ${CMAKE_COMMAND} -E touch ${web_stamp}
      WORKING_DIRECTORY ${web_source}
      DEPENDS ${web_inputs} ${denoiser_module}
      COMMENT "Building the web client (npm run build)"
      USES_TERMINAL
      VERBATIM)
    set(web_dist ${web_source}/dist)
    set(web_dist_depends ${web_stamp})
    set(web_sources_available TRUE)
  else()
    message(STATUS "web/package.json not found and VOSTRAL_WEB_DIST not set: the web client table is not built")
  endif()
endif()

if(web_sources_available)
  vostral_pack_assets(VOSTRAL_WEB_ASSET_SOURCES web_client ${web_dist} vostral::assets::web_client_table_data
    ${web_dist_depends})
else()
  set(VOSTRAL_WEB_ASSET_SOURCES "")
endif()
