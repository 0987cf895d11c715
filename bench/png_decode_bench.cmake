# The PNG decode benchmark sets the program's decoder (libpng) beside libspng
# and Qt's reader on the same file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
find_package(PNG REQUIRED)
target_link_libraries(${name} PRIVATE PkgConfig::SPNG PNG::PNG)
