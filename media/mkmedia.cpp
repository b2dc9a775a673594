// Makes Media/ from the text sources: mkmedia SOURCE_DIR OUTPUT_DIR.
// (Placeholder: writes empty files until the art and voices exist.)
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    for (const char* name : {"chara.bmp", "VoiceTei.wav", "VoiceKaa.wav", "VoiceOuch.wav"})
        std::ofstream(out / name, std::ios::binary);
    return 0;
}
