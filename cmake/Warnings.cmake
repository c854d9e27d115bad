# SPDX-License-Identifier: GPL-3.0-or-later
# qn_warnings: the warning flags of our own code, an interface target that every library and
# program of the project links (qn_link_warnings below). Third-party headers come in through
# imported targets or SYSTEM include folders, as system headers, so the flags never reach
# them; -Werror with QN_WERROR.
add_library(qn_warnings INTERFACE)
target_compile_options(qn_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${QN_WERROR}>:-Werror>)

# Links qn_warnings to every library and program defined in DIRECTORY and the folders below
# it, so a new target cannot be left without the flags. Call it after the add_subdirectory()
# calls.
function(qn_link_warnings directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE qn_warnings)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        qn_link_warnings(${subdirectory})
    endforeach()
endfunction()
