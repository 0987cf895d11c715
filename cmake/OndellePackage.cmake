# `make package`: a Debian package of the install tree. dpkg-shlibdeps finds
# the libraries the programs link; the Qt plugins they load at run time are
# not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ondelle developers")
set(CPACK_PACKAGE_CONTACT "The Ondelle developers <ondelle@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "study pictures in the spatial-frequency domain")
set(CPACK_PACKAGE_DESCRIPTION
    "Ondelle transforms a chosen rectangle of a picture with an exact 2-D discrete\n\
Fourier transform of any size, shows its spectrum, reshapes it with a\n\
seven-band equalizer and transforms it back. It converts between RGB, YCrCb\n\
and grey, shows pixel values and histograms, and saves BMP, full-precision\n\
TIFF, Radiance HDR and CSV files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windowing plugin, and the TIFF reader for pictures that are not TIFF
# sample data; the CJK font draws the few Japanese captions.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")

include(CPack)
