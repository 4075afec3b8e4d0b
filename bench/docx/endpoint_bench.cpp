// Times the Word endpoint's own work on one request body as the page sends it (cleaning, reading
// the JSON, decoding the Doc and building the package), without writing the file or opening it,
// and prints one JSON line for run.js. Usage: docx_endpoint_bench BODY.json [ROUNDS].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docx_endpoint.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: docx_endpoint_bench BODY.json [ROUNDS]\n");
        return 1;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
    std::ifstream in(argv[1], std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> ms;
    std::size_t size = 0;
    for (int i = 0; i < rounds + rounds / 10 + 1; i++) {
        std::string name, package;
        auto t0 = std::chrono::steady_clock::now();
        if (docxPackage(body, name, package)) return 2;
        double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (i > rounds / 10) ms.push_back(t);  // the first rounds warm caches and allocators
        size = package.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("{\"bodyBytes\":%zu,\"packageBytes\":%zu,\"median\":%.4f,\"min\":%.4f}\n", body.size(), size,
                ms[ms.size() / 2], ms.front());
    return 0;
}
