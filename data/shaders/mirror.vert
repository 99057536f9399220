// Mirror image of a carousel helicopter below the floor. The model is drawn
// already scaled by (1, -1, 1); this fades it out with depth below the floor
// so it reads as a reflection. modelDims: x = half the model's top height,
// y = the model's lowest level.
uniform vec2 modelDims;

varying float fade;

void main()
{
    vec4 world = gl_ModelViewMatrix * gl_Vertex;
    // Height below the floor in model units: 0 at the floor, 1 at half height.
    float below = (-gl_Vertex.y - modelDims.y) / max(modelDims.x, 0.001);
    fade = clamp(1.0 - below, 0.0, 1.0);

    gl_Position = gl_ProjectionMatrix * world;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = vec4(gl_Color.rgb * (0.35 + 0.4 * fade), gl_Color.a * fade);
}
