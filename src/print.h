// Printing and PDF: a print job opened in the print window, or printed to a PDF file by the
// browser without a window.
#pragma once

#include <optional>
#include <string>

// Prints url to a PDF at path; if path was taken meanwhile, moves on to the next free name of
// the series of base (base being the name path was chosen from).
// reason gets why a write into the folder failed, when that is what failed.
std::optional<std::string> printPDF(const std::string& url, std::string& path, const std::string& base,
                                    std::string& reason);
