/* The peer of modules_bench for the formats libxmp reads: loads each module
 * of a folder once with libxmp and writes every sample with data as a .smp
 * file (an 80-byte header, then the samples as 8-bit unsigned bytes, the top
 * byte of a 16-bit one, the first channel of a stereo one), as little work
 * as writing them can be done with libxmp.
 *
 *   xmp_peer FOLDER OUT/ */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmp.h>

static int WriteSample(const char* path, const struct xmp_sample* sample) {
    const int sixteen = (sample->flg & XMP_SAMPLE_16BIT) != 0;
    const int frames = sample->len;
    uint8_t header[80] = {1};
    uint8_t* data = malloc(frames > 0 ? (size_t)frames : 1);
    FILE* file;
    int i, ok;
    if (data == NULL) return 0;
    header[14] = 5;
    header[16] = (uint8_t)frames;
    header[17] = (uint8_t)(frames >> 8);
    header[18] = (uint8_t)(frames >> 16);
    header[19] = (uint8_t)(frames >> 24);
    header[28] = 64;
    memcpy(header + 76, "SCRS", 4);
    for (i = 0; i < frames; ++i)
        data[i] = (uint8_t)((sixteen ? sample->data[2 * i + 1] : sample->data[i]) ^ 0x80);
    file = fopen(path, "wb");
    ok = file != NULL && fwrite(header, 1, sizeof header, file) == sizeof header &&
         fwrite(data, 1, (size_t)frames, file) == (size_t)frames;
    if (file != NULL && fclose(file) != 0) ok = 0;
    free(data);
    return ok;
}

int main(int argc, char** argv) {
    DIR* folder;
    struct dirent* entry;
    unsigned written = 0;
    if (argc != 3 || (folder = opendir(argv[1])) == NULL) {
        fprintf(stderr, "usage: xmp_peer FOLDER OUT/\n");
        return 2;
    }
    while ((entry = readdir(folder)) != NULL) {
        char path[4096], out[4096];
        xmp_context context;
        struct xmp_module_info info;
        int i;
        if (entry->d_name[0] == '.') continue;
        snprintf(path, sizeof path, "%s/%s", argv[1], entry->d_name);
        context = xmp_create_context();
        if (xmp_load_module(context, path) != 0) {
            fprintf(stderr, "xmp_peer: cannot load %s\n", path);
            return 1;
        }
        xmp_get_module_info(context, &info);
        for (i = 0; i < info.mod->smp; ++i) {
            const struct xmp_sample* sample = &info.mod->xxs[i];
            if (sample->len <= 0 || sample->data == NULL) continue;
            snprintf(out, sizeof out, "%s%.*s-%02d.smp", argv[2],
                     (int)(strrchr(entry->d_name, '.') - entry->d_name), entry->d_name, i + 1);
            if (!WriteSample(out, sample)) {
                fprintf(stderr, "xmp_peer: cannot write %s\n", out);
                return 1;
            }
            ++written;
        }
        xmp_release_module(context);
        xmp_free_context(context);
    }
    closedir(folder);
    printf("%u\n", written);
    return 0;
}
