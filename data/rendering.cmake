# The renderer's content: its one font (with the licence it comes under) and
# the shader files of the graphics effects.
# Minimal systems may leave out /usr/share/doc; the font's licence then
# comes as a pointer to it.
set(font_licence /usr/share/doc/fonts-dejavu-core/copyright)
if(NOT EXISTS ${font_licence})
    set(font_licence ${CMAKE_CURRENT_BINARY_DIR}/Futuran.LICENSE)
    file(WRITE ${font_licence}
        "Futuran.ttf is DejaVu Sans from Debian's fonts-dejavu-core package, under the\n"
        "Bitstream Vera Fonts licence (DejaVu changes are in the public domain); the\n"
        "package's copyright file carries the full text.\n")
endif()
set(rendering_sources
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    ${font_licence}
    ${CMAKE_CURRENT_LIST_DIR}/shaders/mirror.vert
    ${CMAKE_CURRENT_LIST_DIR}/shaders/fur.vert
    ${CMAKE_CURRENT_LIST_DIR}/shaders/fur.frag
    ${CMAKE_CURRENT_LIST_DIR}/shaders/fur.atifrag)
set(rendering_outputs
    ${VORTELIA_RESOURCES_DIR}/Futuran.ttf
    ${VORTELIA_RESOURCES_DIR}/Futuran.LICENSE
    ${VORTELIA_RESOURCES_DIR}/mirror.vert
    ${VORTELIA_RESOURCES_DIR}/fur.vert
    ${VORTELIA_RESOURCES_DIR}/fur.frag
    ${VORTELIA_RESOURCES_DIR}/fur.atifrag)

set(rendering_commands)
foreach(source output IN ZIP_LISTS rendering_sources rendering_outputs)
    list(APPEND rendering_commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output})
endforeach()
add_custom_command(OUTPUT ${rendering_outputs}
    ${rendering_commands}
    DEPENDS ${rendering_sources}
    COMMENT "Installing the font and shaders"
    VERBATIM)
add_custom_target(rendering_content DEPENDS ${rendering_outputs})
add_dependencies(resources rendering_content)
