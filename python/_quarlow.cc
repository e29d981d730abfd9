// The Python module quarlow._quarlow: the library's Document and Page for
// the package in python/quarlow, which wraps them in Python's idioms. The
// GIL is released while a page is converted, so threads that convert
// different documents run at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "quarlow/quarlow.h"

namespace py = pybind11;

namespace {

// Matching is exact and case-sensitive: "raw" gives Mode::Raw, while "Raw" or an empty string
// falls through to the ValueError, which quotes the rejected text.
quarlow::Mode modeOf(const std::string &m) {
  if (m == "layout") return quarlow::Mode::Layout;
  if (m == "raw") return quarlow::Mode::Raw;
  if (m == "columns") return quarlow::Mode::Columns;
  throw py::value_error("mode must be 'layout', 'raw' or 'columns', not '" + m + "'");
}

// Spelling counts here too: "utf-8" is accepted, but "utf8" or "UTF-8" raises ValueError.
quarlow::CharSet charSetOf(const std::string &c) {
  if (c == "utf-8") return quarlow::CharSet::UTF8;
  if (c == "latin-1") return quarlow::CharSet::Latin1;
  if (c == "ascii") return quarlow::CharSet::ASCII7;
  if (c == "latin-2") return quarlow::CharSet::Latin2;
  if (c == "latin-5") return quarlow::CharSet::Latin5;
  throw py::value_error("charset must be 'utf-8', 'latin-1', 'ascii', 'latin-2' or 'latin-5'");
}

// A document and the bytes it was opened from, kept by Python objects.
struct PyDocument {
  // Null means closed. The open functions fill it and close() empties it, so a closed document
  // stays a valid Python object.
  std::unique_ptr<quarlow::Document> doc;
  // Methods that read the document come through here, so after close() they raise ValueError
  // instead of dereferencing null.
  quarlow::Document &get() {
    if (!doc) throw py::value_error("the document is closed");
    return *doc;
  }
};

} // namespace

PYBIND11_MODULE(_quarlow, m) {
  m.doc() = "quarlow's library: documents, pages' text and words";
  // Static because the translator below captures nothing, as pybind11 takes it as a plain function
  // pointer, yet it must reach these objects on later calls. The other two have Error as their
  // Python base, so "except Error" catches them as well.
  static py::exception<quarlow::Error> error(m, "Error");
  static py::exception<quarlow::PasswordError> passwordError(m, "PasswordError", error.ptr());
  static py::exception<quarlow::PDFError> pdfError(m, "PDFError", error.ptr());
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // The first matching handler wins, so the specific types must stay ahead of Error. An
      // exception that none of them matches, such as the ValueError from modeOf, leaves this
      // function and pybind11 passes it on to its other translators.
      if (p) std::rethrow_exception(p);
    } catch (const quarlow::PasswordError &e) {
      passwordError(e.what());
    } catch (const quarlow::PDFError &e) {
      pdfError(e.what());
    } catch (const quarlow::Error &e) {
      error(e.what());
    }
  });

  py::class_<PyDocument>(m, "Document")
      .def_static("open_path",
                  [](const py::bytes &path, const py::bytes &user, const py::bytes &owner) {
                    // Copied into C++ strings while the GIL is held, since Python objects must not
                    // be touched after the release below.
                    std::string file = path;
                    quarlow::Passwords pw{user, owner};
                    // Held until the lambda is left, by return or by exception, so the GIL is back
                    // before pybind11 wraps the result or translates an error.
                    py::gil_scoped_release release;
                    return PyDocument{std::unique_ptr<quarlow::Document>(
                        new quarlow::Document(quarlow::Document::open(file, pw)))};
                  })
      .def_static("open_bytes",
                  [](const py::bytes &data, const py::bytes &user, const py::bytes &owner) {
                    std::string bytes = data;
                    quarlow::Passwords pw{user, owner};
                    py::gil_scoped_release release;
                    return PyDocument{std::unique_ptr<quarlow::Document>(new quarlow::Document(
                        quarlow::Document::openMemory(std::move(bytes), pw)))};
                  })
      .def("close",
           [](PyDocument &d) {
             py::gil_scoped_release release;
             // Resetting an empty pointer does nothing, so a second close() has no effect.
             d.doc.reset();
           })
      .def_property_readonly("closed", [](PyDocument &d) { return !d.doc; })
      .def("page_count", [](PyDocument &d) { return d.get().pageCount(); })
      .def("pdf_version", [](PyDocument &d) { return d.get().pdfVersion(); })
      .def("is_encrypted", [](PyDocument &d) { return d.get().isEncrypted(); })
      // Entries as pairs of bytes: names in a file need not be UTF-8.
      .def("info",
           [](PyDocument &d) {
             // A list of pairs keeps the order of the entries and any repeated key, which a dict
             // would lose.
             py::list out;
             for (const auto &kv : d.get().info())
               out.append(py::make_tuple(py::bytes(kv.first), py::bytes(kv.second)));
             return out;
           })
      .def("xmp",
           [](PyDocument &d) {
             // Declared outside the inner block, whose end takes the GIL back: py::bytes creates a
             // Python object and needs it.
             std::string x;
             {
               quarlow::Document &doc = d.get();
               py::gil_scoped_release release;
               x = doc.xmp();
             }
             return py::bytes(x);
           })
      .def("messages",
           [](PyDocument &d) {
             py::list out;
             for (const std::string &m : d.get().messages())
               out.append(py::bytes(m));
             return out;
           })
      .def("page_geometry",
           [](PyDocument &d, int n) {
             quarlow::Page p = d.get().page(n);
             return py::make_tuple(p.width(), p.height(), p.rotation());
           })
      // The page's text as bytes of the set (decoded by the package).
      .def("page_text",
           [](PyDocument &d, int n, const std::string &mode, const std::string &charset) {
             // Page and arguments are resolved before the GIL is released. A closed document is
             // therefore reported ahead of a bad mode or charset.
             quarlow::Page p = d.get().page(n);
             quarlow::Mode md = modeOf(mode);
             quarlow::CharSet cs = charSetOf(charset);
             std::string t;
             {
               py::gil_scoped_release release;
               t = p.text(md, cs);
             }
             return py::bytes(t);
           })
      // Words as tuples (page, x0, y0, x1, y1, text bytes, font bytes, size,
      // direction) for the package's named tuples.
      .def("page_words", [](PyDocument &d, int n, const std::string &mode, bool topLeft) {
        quarlow::Page p = d.get().page(n);
        quarlow::Mode md = modeOf(mode);
        std::vector<quarlow::Word> words;
        {
          py::gil_scoped_release release;
          words = p.words(md);
        }
        py::list out;
        for (const quarlow::Word &w : words) {
          // Both boxes come ready in the Word, so the flag only selects one and no coordinates are
          // converted here.
          const quarlow::Box &b = topLeft ? w.topLeft : w.box;
          out.append(py::make_tuple(w.page, b.x0, b.y0, b.x1, b.y1, py::bytes(w.text),
                                    py::bytes(w.font), w.size,
                                    quarlow::directionName(w.direction)));
        }
        return out;
      });
}
