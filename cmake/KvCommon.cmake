# Shared build settings and the helpers every folder uses.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()

# ccache with entries that do not depend on the checkout's folder (see the launcher), so that a clone elsewhere
# hits the entries of an earlier build of the same tree.
find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(kv_launcher ${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.sh ${PROJECT_SOURCE_DIR} ${KV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${kv_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${kv_launcher})
endif()

# mold links the many test programs in a fraction of the time of ld.bfd.
find_program(KV_MOLD mold)

# Imported targets are seen in every folder: the test programs link what all the libraries need (tests/).
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
find_package(PkgConfig REQUIRED)
find_library(KV_FBCLIENT_LIB NAMES fbclient REQUIRED)
find_path(KV_FIREBIRD_INCLUDE firebird/Interface.h REQUIRED)
add_library(kv_fbclient INTERFACE)
target_link_libraries(kv_fbclient INTERFACE ${KV_FBCLIENT_LIB})
target_include_directories(kv_fbclient SYSTEM INTERFACE ${KV_FIREBIRD_INCLUDE})

add_library(kv_config INTERFACE)
target_include_directories(kv_config INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_definitions(kv_config INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_UP_TO=0x060000
  KV_PROGRAM_VERSION="${PROJECT_VERSION}")
target_compile_options(kv_config INTERFACE -Wall -Wextra -Wno-unused-parameter
  # Debug information in .dwo files beside the objects: the linker no longer copies it into every program.
  $<$<CONFIG:Debug>:-gsplit-dwarf -gno-pubnames>)
# Precompiled headers pay with Clang, which maps them lazily; GCC copies its large ones into every compile and
# comes out slower on a loaded machine. Clang's are made without a time stamp, so that ccache can cache their use.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(KV_USE_PCH ON)
  target_compile_options(kv_config INTERFACE -Xclang -fno-pch-timestamp)
else()
  set(KV_USE_PCH OFF)
endif()
if(KV_MOLD)
  target_link_options(kv_config INTERFACE -fuse-ld=mold)
endif()

# The source folder for the few files that look for data beside the sources (not on every compile line, where
# it would keep ccache from sharing entries between checkouts).
configure_file(${CMAKE_CURRENT_LIST_DIR}/sourcedir.h.in ${PROJECT_BINARY_DIR}/generated/kv_sourcedir.h @ONLY)

# A program is not relinked when only a shared library it uses changed (the test programs use one, see tests/).
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# kv_add_layer(name [DEPENDS lib ...] [LIBS extra ...] [UI_LIBS extra ...] [EXCLUDE subfolder ...])
# Builds kv_<name> from every .cpp under the folder except ui/ and the EXCLUDE subfolders (libraries of their
# own), and kv_<name>_ui from ui/.
# The first links Qt Core and Gui only; the second adds Widgets and PrintSupport.
function(kv_add_layer name)
  cmake_parse_arguments(A "" "" "DEPENDS;LIBS;UI_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER core_src EXCLUDE REGEX "/ui/")
  foreach(sub IN LISTS A_EXCLUDE)
    list(FILTER core_src EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  file(GLOB_RECURSE ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  set(ui_deps)
  foreach(d IN LISTS A_DEPENDS)
    if(TARGET ${d}_ui)
      list(APPEND ui_deps ${d}_ui)
    endif()
  endforeach()

  set(cpp ${core_src})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(kv_${name} STATIC ${core_src})
    target_link_libraries(kv_${name} PUBLIC kv_config Qt6::Core Qt6::Gui ${A_DEPENDS} ${A_LIBS})
    if(KV_USE_PCH)
      target_precompile_headers(kv_${name} PRIVATE <cmake/pch/core.h>)
    endif()
  else()
    add_library(kv_${name} INTERFACE)
    target_link_libraries(kv_${name} INTERFACE kv_config Qt6::Core Qt6::Gui ${A_DEPENDS} ${A_LIBS})
  endif()

  set(cpp ${ui_src})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(kv_${name}_ui STATIC ${ui_src})
    target_link_libraries(kv_${name}_ui PUBLIC kv_${name} ${ui_deps} Qt6::Widgets Qt6::PrintSupport ${A_UI_LIBS})
    if(KV_USE_PCH)
      target_precompile_headers(kv_${name}_ui PRIVATE <cmake/pch/ui.h>)
    endif()
  else()
    add_library(kv_${name}_ui INTERFACE)
    target_link_libraries(kv_${name}_ui INTERFACE kv_${name} ${ui_deps} Qt6::Widgets Qt6::PrintSupport ${A_UI_LIBS})
  endif()
endfunction()
