// Loads any bytes as a .sam file: the buffer holds every byte of the file with
// bit 7 inverted and nothing else, the load allocates no more than the file's
// size and a small constant, and saving it gives the file back byte for byte.
#include <cstdint>

#include "fuzzsupport.h"
#include "sound/formats/sam.h"
#include "sound/sample/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static TFuzzFile input("sam-input");
    input.Fill(bytes, size);

    std::uint64_t allocated = 0;
    TSAMFile* loaded = nullptr;
    {
        TAllocationCount count;
        loaded = new TSAMFile(input.Path());
        allocated = count.Bytes();
    }
    FUZZ_CHECK(allocated <= size + kLoadAllocationSlack);
    FUZZ_CHECK(loaded->valid);
    FUZZ_CHECK(loaded->buffer != nullptr && loaded->buffer->Size() == size);

    const std::vector<std::uint8_t> data = BufferBytes(*loaded->buffer);
    FUZZ_CHECK(data.size() == size);
    for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(data[i] == (bytes[i] ^ 0x80));

    const std::string copyPath = ScratchDirectory() + "/copy.sam";
    loaded->SetName(copyPath);
    loaded->Save();
    FUZZ_CHECK(loaded->valid);
    FUZZ_CHECK(BufferBytes(*loaded->buffer) == data);  // the sign change is undone
    TSAMFile again(copyPath);
    FUZZ_CHECK(again.valid);
    FUZZ_CHECK(BufferBytes(*again.buffer) == data);
    delete loaded;
    return 0;
}
