# The sources of the viewer and its simulated PC (docview_viewer_pc), listed once for the main
# build, the fuzz build and the web build: every subsystem of the viewer and the simulated PC,
# with neither the emulated CPU and its sandbox (which need Unicorn and libseccomp) nor a front
# end (curses, the browser).
set(DOCVIEW_VIEWER_FOLDERS image viewer core screen input search output)

# docview_viewer_pc_sources(VAR ROOT FOLDER...): the .cpp files of ROOT/src/FOLDER for each
# FOLDER, the emulated CPU and its sandbox left out.
function(docview_viewer_pc_sources var root)
    set(globs "")
    foreach(folder IN LISTS ARGN)
        list(APPEND globs ${root}/src/${folder}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    list(FILTER sources EXCLUDE REGEX "/src/platform/(emulated_pc|dos_sandbox)\\.cpp$")
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
