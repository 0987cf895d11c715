# The scaling table sets the transform beside FFTW (single precision, its
# threads library) on each thread count.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
find_library(FFTW3F_THREADS_LIBRARY fftw3f_threads REQUIRED HINTS ${FFTW3F_LIBRARY_DIRS})
target_link_libraries(${name} PRIVATE ${FFTW3F_THREADS_LIBRARY} PkgConfig::FFTW3F)
