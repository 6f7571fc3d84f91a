# SPDX-License-Identifier: MIT
# find_package(ObjModel [1.1] [COMPONENTS objmodel objmodel_gl]): the
# Wavefront OBJ model library as the imported targets
#   ObjModel::objmodel     the core (reading, normals, transforms, weld,
#                          writing, image checks), without GL
#   ObjModel::objmodel_gl  the GL part (textures and drawing); links the core
# with the header <objmodel/glm.h>. Without COMPONENTS both are looked for;
# COMPONENTS objmodel needs neither GL, GLU nor DevIL on the machine (zlib
# and threads only). What the libraries link is found here, so a program
# needs nothing but find_package and target_link_libraries.
if(CMAKE_VERSION VERSION_LESS 3.21)
  set(ObjModel_FOUND FALSE)
  set(ObjModel_NOT_FOUND_MESSAGE "ObjModel needs CMake 3.21 or later, not ${CMAKE_VERSION}")
  return()
endif()
include(CMakeFindDependencyMacro)

set(_objmodel_components ${ObjModel_FIND_COMPONENTS})
if(NOT _objmodel_components)
  set(_objmodel_components objmodel objmodel_gl)
endif()
foreach(_objmodel_component IN LISTS _objmodel_components)
  if(NOT _objmodel_component MATCHES "^(objmodel|objmodel_gl)$")
    set(ObjModel_FOUND FALSE)
    set(ObjModel_NOT_FOUND_MESSAGE "ObjModel has no component ${_objmodel_component} (objmodel, objmodel_gl)")
    return()
  endif()
endforeach()

find_dependency(ZLIB)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/ObjModelTargets.cmake)
set(ObjModel_objmodel_FOUND TRUE)

if(objmodel_gl IN_LIST _objmodel_components)
  # The GL part links libOpenGL (GLVND), not the legacy libGL.
  if(NOT DEFINED OpenGL_GL_PREFERENCE)
    set(OpenGL_GL_PREFERENCE GLVND)
  endif()
  find_dependency(OpenGL COMPONENTS OpenGL)
  if(NOT TARGET OpenGL::GLU)
    set(ObjModel_FOUND FALSE)
    set(ObjModel_NOT_FOUND_MESSAGE "ObjModel::objmodel_gl needs GLU (Debian: libglu1-mesa-dev)")
    return()
  endif()
  find_dependency(DevIL)
  include(${CMAKE_CURRENT_LIST_DIR}/ObjModelGLTargets.cmake)
  set(ObjModel_objmodel_gl_FOUND TRUE)
endif()
unset(_objmodel_component)
unset(_objmodel_components)
