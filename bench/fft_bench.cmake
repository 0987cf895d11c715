# The transform benchmark compares with FFTW in single precision, on one
# thread and on as many as Ondelle uses (FFTW's threads library).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
find_library(FFTW3F_THREADS_LIBRARY fftw3f_threads REQUIRED HINTS ${FFTW3F_LIBRARY_DIRS})
target_link_libraries(${name} PRIVATE ${FFTW3F_THREADS_LIBRARY} PkgConfig::FFTW3F)
