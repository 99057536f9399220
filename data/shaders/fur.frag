// The fur shells are never drawn; this stands in until the effect exists.
void main()
{
    gl_FragColor = vec4(0.0);
}
