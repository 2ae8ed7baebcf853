// A TIFF file as the image document loads it: open (from memory here),
// GetImageSize, a buffer of exactly that size, Read.
#include <cstdint>
#include <vector>

#include "capture/frames/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::capture::CTiffReader reader;
    if (!reader.OpenMemory(data, size)) return 0;
    std::uint32_t raw = 0;
    (void)reader.GetRawSize(raw);
    std::uint32_t imageSize = 0;
    if (!reader.GetImageSize(imageSize)) return 0;
    std::vector<std::uint8_t> buffer(imageSize);
    Orva_Frame frame{};
    frame.pBuffer = buffer.data();
    frame.bufferSize = imageSize;
    (void)reader.Read(frame);
    return 0;
}
