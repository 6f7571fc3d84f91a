// state.cpp — the engine state record and the two global matrices.
#include "state/state.h"

EngineData* data = nullptr;
float* matrix_bias = nullptr;
float* matrix_product = nullptr;

namespace {

// Scale by 0.5 then translate by 0.5: clip coordinates [-1, 1] to texture [0, 1].
constexpr float BIAS_MATRIX[16] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f};

std::string assetDirectory;

}  // namespace

void setAssetDirectory(const std::string& directory) { assetDirectory = directory; }

std::string assetPath(const char* name) {
    if (assetDirectory.empty()) return name;
    return assetDirectory.back() == '/' ? assetDirectory + name : assetDirectory + "/" + name;
}

void createFrameMatrices() {
    matrix_bias = new float[16];
    for (int i = 0; i < 16; ++i) matrix_bias[i] = BIAS_MATRIX[i];
    matrix_product = new float[16]();
    data->cameraProjection = new float[16]();
    data->cameraModelview = new float[16]();
}
