# The sources of the viewer's core library, listed once for the main build, the fuzz build and
# the web build: every subsystem of the viewer and the simulated PC, with neither the emulated
# CPU (which needs Unicorn) nor a front end (curses, the browser).
set(DOCVIEW_VIEWER_FOLDERS image viewer core screen input search output)

# docview_core_sources(VAR ROOT FOLDER...): the .cpp files of ROOT/src/FOLDER for each FOLDER,
# the emulated CPU left out.
function(docview_core_sources var root)
    set(globs "")
    foreach(folder IN LISTS ARGN)
        list(APPEND globs ${root}/src/${folder}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    list(FILTER sources EXCLUDE REGEX "/src/platform/emulated_pc\\.cpp$")
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
