#!/usr/bin/env python3
"""The licence file of the Boost headers the program is compiled with: the
copyright notices of every Boost header that the given sources reach (their
own includes of <boost/...> and all those pull in, as COMPILER finds them),
and the Boost Software License, taken from Debian's copyright file.

  boost-notices.py COMPILER HEADERS_DIR DEBIAN_COPYRIGHT OUT SOURCE...
"""
import os
import re
import subprocess
import sys
import tempfile


def reached_headers(compiler, headers, sources):
    includes = sorted({line.strip() for source in sources for line in open(source, encoding="utf-8")
                       if re.match(r"\s*#\s*include\s*<boost/", line)})
    if not includes:
        sys.exit("boost-notices: no source includes a Boost header")
    with tempfile.TemporaryDirectory() as scratch:
        unit = os.path.join(scratch, "boost.cpp")
        with open(unit, "w") as file:
            file.write("\n".join(includes) + "\n")
        deps = subprocess.run([compiler, "-std=c++17", "-M", "-MT", "x", "-isystem", headers, unit],
                              check=True, capture_output=True, text=True).stdout
    paths = deps.replace("\\\n", " ").split()[1:]
    return sorted({os.path.realpath(p) for p in paths if "/boost/" in p})


def leading_comments(path):
    """The lines of a header's comments before its first directive, bare."""
    lines = []
    for line in open(path, encoding="utf-8", errors="replace"):
        text = line.strip()
        if text.startswith("#"):
            break
        lines.append(re.sub(r"\s+", " ", re.sub(r"^(//+|/\*+|\*+/?)", "", text).strip().rstrip("*/ ")))
    return lines


def notices(lines):
    """The copyright notices of a header's leading comments (a notice that
    names only years goes on to the next line, the holder's)."""
    found = []
    open_notice = False
    for text in lines:
        if open_notice and text:
            found[-1] += " " + text
            open_notice = False
        elif re.match(r"(\([Cc]\) ?)?[Cc]opyright\b", text):
            found.append(text)
            open_notice = re.fullmatch(r"(\([Cc]\) ?)?[Cc]opyright( \([Cc]\))?[\d ,-]*", text) is not None
    return found


def licence_text(copyright_file):
    """The stand-alone BSL-1.0 paragraph of a Debian copyright file."""
    lines = open(copyright_file, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        if line == "License: BSL-1.0" and lines[i + 1].startswith(" Boost Software License"):
            text = []
            for body in lines[i + 1:]:
                if not body.startswith(" "):
                    break
                text.append("" if body.strip() == "." else body[1:])
            return "\n".join(text).strip() + "\n"
    sys.exit(f"boost-notices: no Boost Software License text in {copyright_file}")


def main():
    compiler, headers, copyright_file, out, *sources = sys.argv[1:]
    reached = reached_headers(compiler, headers, sources)
    version = re.search(r'#define BOOST_LIB_VERSION "([^"]+)"',
                        open(os.path.join(headers, "boost", "version.hpp")).read()).group(1)
    found = set()
    # Code the headers took from elsewhere, with a permission notice of its own
    # that must go with the copies.
    own_terms = set()
    for path in reached:
        comments = leading_comments(path)
        found.update(notices(comments))
        paragraphs = [p.strip() for p in "\n".join(comments).split("\n\n") if p.strip()]
        for notice, terms in zip(paragraphs, paragraphs[1:]):
            if terms.startswith("Permission to use"):
                own_terms.add(notice + "\n\n" + terms)
    text = (f"Boost C++ Libraries {version.replace('_', '.')}: the program is compiled with "
            f"{len(reached)} of its headers (the telemetry's). Their copyright notices:\n\n"
            + "\n".join(sorted(found)) + "\n\nThey are distributed under this licence:\n\n"
            + licence_text(copyright_file))
    if own_terms:
        text += ("\nParts of some of them come from elsewhere, under terms of their own, "
                 "as these headers say:\n\n" + "\n\n".join(sorted(own_terms)) + "\n")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
