// The mirror image of a carousel helicopter below the floor. The caller
// mirrors the model with the modelview matrix; this shader only darkens the
// copy the further a vertex lies from the floor, so it reads as a reflection
// on a glossy surface. Alpha is left alone: the copy is drawn with the alpha
// test on, and a faded alpha would cut it off instead of fading it.
//
// modelDims.x: half the height of the model's top; modelDims.y: its lowest y.
uniform vec2 modelDims;

void main()
{
    // Distance from the floor in model units, 0 at the floor and 1 at half
    // the model's height.
    float fromFloor = (gl_Vertex.y - modelDims.y) / max(modelDims.x, 0.001);
    float light = mix(0.55, 0.12, clamp(fromFloor, 0.0, 1.0));

    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = vec4(gl_Color.rgb * light, gl_Color.a);
    gl_BackColor = gl_FrontColor;
}
