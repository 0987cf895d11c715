# The transform benchmark compares with FFTW in single precision.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(${name} PRIVATE PkgConfig::FFTW3F)
