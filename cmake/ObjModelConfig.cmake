# find_package(ObjModel): the Wavefront OBJ model library as the imported
# target ObjModel::objmodel (static library, header <objmodel/glm.h>). The
# GL, GLU, DevIL, zlib and thread libraries it links are found here, so a program
# needs nothing but find_package and target_link_libraries.
include(CMakeFindDependencyMacro)

# The library links libOpenGL (GLVND), not the legacy libGL.
if(NOT DEFINED OpenGL_GL_PREFERENCE)
  set(OpenGL_GL_PREFERENCE GLVND)
endif()
find_dependency(OpenGL COMPONENTS OpenGL)
if(NOT TARGET OpenGL::GLU)
  set(ObjModel_FOUND FALSE)
  set(ObjModel_NOT_FOUND_MESSAGE "ObjModel needs GLU (Debian: libglu1-mesa-dev)")
  return()
endif()
find_dependency(DevIL)
find_dependency(ZLIB)
find_dependency(Threads)

include(${CMAKE_CURRENT_LIST_DIR}/ObjModelTargets.cmake)
