// The view's cold picture beside its floor: the same pixels through libpng's
// fastest setting and through zlib alone, and the view's own PNG writer at
// other deflate levels, each the median of distinct screens.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct EncoderFigure {
    std::string name;
    double median_ms;      // wall clock
    double median_cpu_ms;  // the thread's CPU time, which other work on the machine stretches less
    std::size_t median_bytes;
};

struct PictureFloor {
    int scale, screens, width, height;
    // The view's RenderPng first, then the others on the same pixels.
    std::vector<EncoderFigure> encoders;
};

PictureFloor MeasurePictureFloor(int scale, int screens);
