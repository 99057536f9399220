# The game's own content: helicopter and map packages, the interface atlas,
# the splash screen, the carousel floor and the text tables. Pictures, model
# geometry and terrain are made at build time by contentgen; packages'
# data.xml files and the text tables are copied as written; model
# descriptions are compiled into binary models by the model compiler
# (tools/vtlmc).
set(content_dir ${CMAKE_CURRENT_LIST_DIR})
set(res ${VORTELIA_RESOURCES_DIR})
set(content_outputs)
set(content_model_targets)

# One contentgen run making `outputs`.
function(content_generate comment)
    cmake_parse_arguments(ARG "" "" "OUTPUTS;ARGS" ${ARGN})
    list(GET ARG_OUTPUTS 0 first)
    get_filename_component(dir ${first} DIRECTORY)
    add_custom_command(OUTPUT ${ARG_OUTPUTS}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND contentgen ${ARG_ARGS}
        DEPENDS contentgen
        COMMENT "${comment}"
        VERBATIM)
    set(content_outputs ${content_outputs} ${ARG_OUTPUTS} PARENT_SCOPE)
endfunction()

function(content_copy source target)
    add_custom_command(OUTPUT ${target}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target}
        DEPENDS ${source}
        VERBATIM)
    set(content_outputs ${content_outputs} ${target} PARENT_SCOPE)
endfunction()

function(content_picture kind target)
    content_generate("Drawing ${kind}" OUTPUTS ${target} ARGS picture ${kind} ${target})
    set(content_outputs ${content_outputs} PARENT_SCOPE)
endfunction()

# A model's geometry and description in `dir`, compiled to <dir>/<name>.vtlm.
function(content_model name dir)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    set(files)
    foreach(f ${ARG_FILES})
        list(APPEND files ${dir}/${f})
    endforeach()
    content_generate("Building model ${name}" OUTPUTS ${dir}/${name}.vtlmprep ${files}
        ARGS model ${name} ${dir})
    get_filename_component(package ${dir} NAME)
    set(target content_vtlm_${package}_${name})
    # The model compiler's target also joins `resources`; it rebuilds the
    # model whenever contentgen rewrites its description or geometry.
    vortelia_compile_model(${target} ${dir}/${name}.vtlmprep ${dir}/${name}.vtlm DEPENDS ${files})
    set(content_outputs ${content_outputs} PARENT_SCOPE)
    set(content_model_targets ${content_model_targets} ${target} PARENT_SCOPE)
endfunction()

# Interface pictures and texts.
content_picture(hud ${res}/hudbackground.png)
content_picture(splash ${res}/splashscreen.png)
content_picture(mirror ${res}/mirror.png)
content_copy(${content_dir}/text/strings.en ${res}/strings.en)
content_copy(${content_dir}/text/strings.de ${res}/strings.de)

# Helicopters, and the shared package with the missile.
set(helicopter_files body.obj canopy.obj mainrotor.obj tailrotor.obj collision.obj heli.mtl)
foreach(heli kestrel goliath hornet)
    set(dir ${res}/helicopters/${heli})
    content_copy(${content_dir}/helicopters/${heli}/data.xml ${dir}/data.xml)
    content_picture(skin_${heli} ${dir}/skin.png)
    content_picture(rotor ${dir}/rotor.png)
    content_picture(canopy ${dir}/canopy.png)
    content_model(${heli} ${dir} FILES ${helicopter_files})
endforeach()
set(dir ${res}/helicopters/common)
content_picture(missile ${dir}/missile.png)
content_model(missile ${dir} FILES missile.obj missile.mtl)

# The rail locomotive, whose model the game looks for in the resources
# directory itself.
content_picture(locomotive ${res}/emdf3a.png)
content_picture(steel ${res}/steel.png)
content_model(emdf3a ${res} FILES emdf3a.obj emdf3a.mtl emdf3a_hull.obj)

# Maps: terrain, sky, surface textures and placed objects.
function(content_map map preset sky)
    cmake_parse_arguments(ARG "" "" "TEXTURES;MODELS" ${ARGN})
    set(dir ${res}/maps/${map})
    content_copy(${content_dir}/maps/${map}/data.xml ${dir}/data.xml)
    content_generate("Shaping the terrain of ${map}" OUTPUTS ${dir}/height.png ${dir}/terrain.png
        ARGS terrain ${preset} ${dir}/height.png ${dir}/terrain.png)
    set(faces)
    foreach(face px nx pz nz py)
        list(APPEND faces ${dir}/sky_${face}.png)
    endforeach()
    content_generate("Painting the sky of ${map}" OUTPUTS ${faces} ARGS sky ${sky} ${dir})
    foreach(t ${ARG_TEXTURES})
        content_picture(${t} ${dir}/${t}.png)
    endforeach()
    foreach(m ${ARG_MODELS})
        content_model(${m} ${dir} FILES ${m}.obj ${m}.mtl ${m}_collision.obj)
    endforeach()
    set(content_outputs ${content_outputs} PARENT_SCOPE)
    set(content_model_targets ${content_model_targets} PARENT_SCOPE)
endfunction()

content_map(greenvale greenvale clear
    TEXTURES grass sand rock snow concrete corrugated steel tower_wall glass tank gravel wood
    MODELS hangar tower tank track_straight track_curve)
content_map(highlands highlands dusk
    TEXTURES dirt grass rock snow concrete corrugated steel tower_wall glass tank
    MODELS hangar tower tank)

add_custom_target(world_content DEPENDS ${content_outputs})
if(content_model_targets)
    add_dependencies(world_content ${content_model_targets})
endif()
add_dependencies(resources world_content)
