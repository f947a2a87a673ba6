# Third-party libraries installed from Debian packages (tools/setup.sh).

find_package(Threads REQUIRED)

# TinyXML ships neither a CMake nor a pkg-config file.
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(rb_tinyxml INTERFACE)
target_include_directories(rb_tinyxml SYSTEM INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(rb_tinyxml INTERFACE ${TINYXML_LIBRARY})

# The OpenCV core and imgproc packages ship no CMake or pkg-config file either.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATHS /usr/include/opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(rb_opencv INTERFACE)
target_include_directories(rb_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(rb_opencv INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
# Image files (PNG, TIFF, OpenEXR) for the stand-in editor and its tools only.
find_library(OPENCV_IMGCODECS_LIBRARY opencv_imgcodecs REQUIRED)
add_library(rb_opencv_imgcodecs INTERFACE)
target_link_libraries(rb_opencv_imgcodecs INTERFACE ${OPENCV_IMGCODECS_LIBRARY} rb_opencv)

# libtiff, libpng and the OpenEXR core library for the stand-in editor's
# inputs, read as stored and with the libraries' messages kept, not printed.
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(OpenEXR CONFIG REQUIRED)

# libcurl for the foundation's HTTP requests.
find_package(CURL REQUIRED)
# OpenSSL for the tests' HTTPS server.
find_package(OpenSSL REQUIRED)
