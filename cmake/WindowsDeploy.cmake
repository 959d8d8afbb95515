# Puts beside every program of the Wine build with the window (bin/) the DLLs it loads at run
# time: Qt's, the editing component's and the MinGW runtime's, found by reading the programs'
# import tables, and Qt's Windows platform plugin and style with theirs. That is the copy Qt's
# own deployment tool makes, which this version of Qt builds only on Windows.
#
# cv_deploy_windows_runtime(): the target deploy_windows_runtime, built with every build, copies
# after the programs are linked what they need and is missing or older in their folder. Run from
# the top-level CMakeLists.txt after every folder is added.

set(CV_WINDOWS_DEPLOY_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Every executable target in `dir` and the folders below it.
function(_cv_executables_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(found)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _cv_executables_below(${sub} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(cv_deploy_windows_runtime)
    find_program(CV_MINGW_OBJDUMP NAMES ${CV_MINGW_PREFIX}-objdump REQUIRED)
    # Where the DLLs come from: the prefix, and the compiler's own runtime.
    set(dirs "${VORNIX_QT_MINGW}/bin" "${VORNIX_QT_MINGW}/lib")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "The compiler knows no ${dll}; the programs could not start")
        endif()
        get_filename_component(path "${path}" DIRECTORY)
        list(APPEND dirs "${path}")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    # The offscreen platform too: the tests of the window at 200 % draw on its screen.
    set(plugins "${VORNIX_QT_MINGW}/plugins/platforms/qwindows.dll"
                "${VORNIX_QT_MINGW}/plugins/platforms/qoffscreen.dll"
                "${VORNIX_QT_MINGW}/plugins/styles/qwindowsvistastyle.dll")
    foreach(plugin IN LISTS plugins)
        if(NOT EXISTS "${plugin}")
            message(FATAL_ERROR "${plugin} is missing: run scripts/build-qt-mingw.sh")
        endif()
    endforeach()

    _cv_executables_below(${PROJECT_SOURCE_DIR} programs)
    set(files)
    foreach(program IN LISTS programs)
        list(APPEND files $<TARGET_FILE:${program}>)
    endforeach()
    add_custom_target(deploy_windows_runtime ALL
        COMMAND ${CMAKE_COMMAND} "-DCV_PROGRAMS=${files}" "-DCV_DIRS=${dirs}"
                "-DCV_PLUGINS=${plugins}" -DCV_OBJDUMP=${CV_MINGW_OBJDUMP}
                -P ${CV_WINDOWS_DEPLOY_SCRIPT}
        COMMENT "Copying the DLLs and plugins the programs load beside them"
        VERBATIM)
    add_dependencies(deploy_windows_runtime ${programs})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CV_PROGRAMS)
    cmake_minimum_required(VERSION 3.25)
    # The deployment (cmake -P): every program lies in one folder. The import tables are read
    # with objdump; a DLL name matches a file whatever its letter case, as on Windows (CMake's
    # own file(GET_RUNTIME_DEPENDENCIES) looks for the lower-case name, which misses Qt6Core.dll
    # on a Linux file system).
    set(known)
    foreach(dir IN LISTS CV_DIRS)
        file(GLOB found "${dir}/*.dll")
        foreach(path IN LISTS found)
            get_filename_component(name "${path}" NAME)
            string(TOLOWER "${name}" name)
            if(NOT DEFINED cv_dll_${name})
                set(cv_dll_${name} "${path}")
            endif()
        endforeach()
    endforeach()
    # Every DLL of the search folders that `files` load, directly or through each other.
    function(cv_dlls_of files out)
        set(pending ${files})
        set(seen)
        set(result)
        while(pending)
            list(POP_FRONT pending file)
            execute_process(COMMAND ${CV_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump
                            RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "${CV_OBJDUMP} cannot read ${file}")
            endif()
            string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
            foreach(import IN LISTS imports)
                string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
                string(STRIP "${name}" name)
                string(TOLOWER "${name}" name)
                # Windows' own DLLs are not among the search folders'.
                if(DEFINED cv_dll_${name} AND NOT name IN_LIST seen)
                    list(APPEND seen ${name})
                    list(APPEND result "${cv_dll_${name}}")
                    list(APPEND pending "${cv_dll_${name}}")
                endif()
            endforeach()
        endwhile()
        set(${out} ${result} PARENT_SCOPE)
    endfunction()

    list(GET CV_PROGRAMS 0 first)
    get_filename_component(dest "${first}" DIRECTORY)
    cv_dlls_of("${CV_PROGRAMS}" dlls)
    if(DEFINED cv_dll_qt6gui.dll AND "${cv_dll_qt6gui.dll}" IN_LIST dlls)
        # A Qt window needs its platform plugin (and looks native with the style), with what
        # they load in turn.
        cv_dlls_of("${CV_PLUGINS}" plugin_dlls)
        list(APPEND dlls ${plugin_dlls})
        foreach(plugin IN LISTS CV_PLUGINS)
            get_filename_component(kind "${plugin}" DIRECTORY)
            get_filename_component(kind "${kind}" NAME)
            file(COPY "${plugin}" DESTINATION "${dest}/${kind}")
        endforeach()
    endif()
    list(REMOVE_DUPLICATES dlls)
    if(dlls)
        # file(COPY) copies only what is missing or older.
        file(COPY ${dlls} DESTINATION "${dest}")
    endif()
endif()
