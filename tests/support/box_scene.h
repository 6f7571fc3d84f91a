// box_scene.h — the small scene of the pixel tests: a floor and a box on it,
// in one material "grey", every face with texture coordinates so that a
// texture can be put on either.
#ifndef TESTS_SUPPORT_BOX_SCENE_H
#define TESTS_SUPPORT_BOX_SCENE_H

namespace testing_support {

// Model units; the scene set-up scales by 5, so the floor spans -20..20 and
// the box x 0..6, y 0..6, z -5..5 in world units.
inline constexpr char kBoxSceneObj[] =
    "mtllib INDOOR_STORAGE.mtl\n"
    "v -4 0 -4\nv 4 0 -4\nv 4 0 4\nv -4 0 4\n"
    "v 0 0 -1\nv 1.2 0 -1\nv 1.2 0 1\nv 0 0 1\n"
    "v 0 1.2 -1\nv 1.2 1.2 -1\nv 1.2 1.2 1\nv 0 1.2 1\n"
    "vn 0 1 0\nvn 0 -1 0\nvn 1 0 0\nvn -1 0 0\nvn 0 0 1\nvn 0 0 -1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "g floor\nusemtl grey\n"
    "f 4/1/1 3/2/1 2/3/1 1/4/1\n"
    "g box\nusemtl grey\n"
    "f 12/1/1 11/2/1 10/3/1 9/4/1\n"
    "f 5/1/2 6/2/2 7/3/2 8/4/2\n"
    "f 6/1/3 10/2/3 11/3/3 7/4/3\n"
    "f 5/1/4 8/2/4 12/3/4 9/4/4\n"
    "f 8/1/5 7/2/5 11/3/5 12/4/5\n"
    "f 5/1/6 9/2/6 10/3/6 6/4/6\n";

}  // namespace testing_support

#endif  // TESTS_SUPPORT_BOX_SCENE_H
