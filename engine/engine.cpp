#include "engine/engine.h"

EngineData* data = nullptr;
float* matrix_bias = nullptr;
float* matrix_product = nullptr;

void EngineInit() {}
void engineLoop() {}
void display() {}
void reshape(int, int) {}
