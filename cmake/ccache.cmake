# ccache (the presets' compiler launcher) set up so that a checkout in any folder shares one cache:
# paths under the checkout are hashed relative to it (base_dir), the working folder is not hashed,
# and sources built with a precompiled header stay cacheable. The settings travel with the command
# rather than living in each machine's ccache.conf.
foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
        set(CMAKE_${lang}_COMPILER_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
endforeach()
