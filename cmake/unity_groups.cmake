# Unity groups: sources compiled together as one translation unit, so the headers they share are
# read once and the templates they share instantiated once. Only qmlcachegen's sources are grouped:
# each compiled QML file sits in a namespace of its own and reads the same Qt QML headers, so many
# of them make one unit safely. Hand-written sources stay single: a file-local helper never meets
# another file's.

# tallivox_group_compiled_qml(<target> <files per group>): call after the target's
# qt_add_qml_module. Sources without a group (every hand-written one) are compiled as before.
function(tallivox_group_compiled_qml target size)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.+_qml\\.cpp$")
    list(LENGTH sources count)
    if(count EQUAL 0)
        message(FATAL_ERROR "tallivox_group_compiled_qml: ${target} has no compiled QML sources")
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(index 0)
    foreach(source ${sources})
        math(EXPR group "${index} / ${size}")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP compiled_qml_${group})
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()
