/*
 * Stands in for the user and for the outputs, so that code written against these interfaces runs
 * in a test without anybody at the screen. A test fills the answer queues before it triggers a
 * command, and a question or chooser takes the front entry, so entries must be queued in the order
 * the code asks. Messages, opened files and documents pile up in public vectors that the test
 * reads afterwards; nothing here clears them between steps.
 */
#pragma once
// Test doubles of the interfaces the Qt windows implement: scripted dialogs, a document sink that
// keeps what it is handed, a settings form in memory.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/dialogs.h"
#include "core/formula/formula_document.h"
#include "core/presenters/field_form.h"

namespace sendrilo {

// For tests: keeps every document handed over.
class CapturingDocumentSink : public FormulaDocumentSink {
  public:
    std::vector<FormulaDocument> documents;
    void data_to_docx(const FormulaDocument& document) override { documents.push_back(document); }
};

// For tests: records every call and answers from queues (yes/no answers default to false,
// choosers to cancel, opening to success).
class ScriptedDialogs : public Dialogs {
  public:
    // Notices, questions and reports share one list in call order, so messages.back() is the
    // latest of whatever kind. Choosers and openings add nothing to it.
    struct Message {
        std::string kind;  // "information", "warning", "error", "question", "report"
        std::string title;
        std::string text;
    };
    std::vector<Message> messages;
    std::vector<std::filesystem::path> opened;
    // Used up from the front: with {true} the first question gets yes and the second, finding the
    // queue empty, gets no.
    std::deque<bool> answers;
    std::deque<int> actions;  // for report_with_actions; none left: closed
    // A queued nullopt is a cancel at that point in the order; an empty queue gives the same
    // result.
    std::deque<std::optional<std::filesystem::path>> folders;
    std::deque<std::optional<std::filesystem::path>> files;
    bool open_succeeds = true;

    void information(const std::string& title, const std::string& text) override {
        messages.push_back({"information", title, text});
    }
    void warning(const std::string& title, const std::string& text) override {
        messages.push_back({"warning", title, text});
    }
    void error(const std::string& title, const std::string& text) override {
        messages.push_back({"error", title, text});
    }
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        messages.push_back({"question", title, text});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    int report_with_actions(const std::string& title, const std::string& text,
                            const std::vector<std::string>&) override {
        messages.push_back({"report", title, text});
        if (actions.empty()) return -1;
        int a = actions.front();
        actions.pop_front();
        return a;
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&,
                                                       const std::filesystem::path&) override {
        if (folders.empty()) return std::nullopt;
        // Copied out, since pop_front() ends the life of the element that front() refers to.
        auto f = folders.front();
        folders.pop_front();
        return f;
    }
    std::optional<std::filesystem::path> choose_open_file(const std::string&,
                                                          const std::filesystem::path&,
                                                          const std::vector<FileFilter>&) override {
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
    bool open_with_desktop(const std::filesystem::path& file) override {
        // Recorded even when open_succeeds is false, so a test can check what was tried.
        opened.push_back(file);
        return open_succeeds;
    }
};

// Fields come into being at their first write.
class MemoryFieldForm : public FieldForm {
  public:
    std::string text(std::string_view name) const override {
        auto it = fields_.find(name);
        return it == fields_.end() ? std::string() : it->second.text;
    }
    void set_text(std::string_view name, const std::string& text) override {
        fields_[std::string(name)].text = text;
    }
    std::vector<std::string> choices(std::string_view name) const override {
        auto it = fields_.find(name);
        return it == fields_.end() ? std::vector<std::string>() : it->second.choices;
    }
    void set_choices(std::string_view name, const std::vector<std::string>& list) override {
        fields_[std::string(name)].choices = list;
    }

  private:
    struct Field {
        std::string text;
        std::vector<std::string> choices;
    };
    // std::less<> lets find() take a string_view as it is; the readers use find() and not
    // operator[], because they are const and must not create a field.
    std::map<std::string, Field, std::less<>> fields_;
};

}  // namespace sendrilo
