// pass_lighting.h — per-pass light and material set-up.
#ifndef RENDER_PASS_LIGHTING_H
#define RENDER_PASS_LIGHTING_H

// Sets GL light and material state; fullLighting and shadowLighting serve as the lit passes'
// callbacks, run once the camera's modelview is loaded, because GL transforms light positions by
// the current modelview.
void initMaterials(float ambientR, float ambientG, float ambientB, float ambientA,
                   float diffuseR, float diffuseG, float diffuseB, float diffuseA,
                   float specularR, float specularG, float specularB, float specularA,
                   float emissionR, float emissionG, float emissionB, float emissionA,
                   float shininess);
void shadowCastingLight(bool on);
void shadowingLight(bool on);
void fullLighting();
void shadowLighting();

#endif  // RENDER_PASS_LIGHTING_H
