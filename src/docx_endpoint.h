// The Word endpoint: a /api/docx body read into the document it asks for, made into a Word package
// by the Word writer, and saved for the teacher.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct DocxRequest;

// decodeCleanDocx of a /api/docx body, its picture table read apart from the JSON parser.
bool decodeDocxBody(std::string_view cleanText, DocxRequest& out);
// Gives the Word package a /api/docx body asks for, with the file's name, or the user's message:
// the endpoint's own work before the file is written.
std::optional<std::string> docxPackage(std::string_view body, std::string& name, std::string& package);
