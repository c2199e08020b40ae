# SPDX-License-Identifier: MIT
"""The check of the bill of materials of one binary download of a release,
as packaging/sbom.cmake writes it, against the download and its files.
packaging/check-release loads it, once the download is vouched for and its
files are read, and calls check(). The bill is read as JSON, every field
where it must be, so that text elsewhere in it (a property, a description)
counts for nothing:
- metadata.component, the download by its name and its real sha256 and no
  other, every hash that it gives checked;
- the files that packaging/contents gives the download's kind, each a
  component of type file named by its path, with the sha256 of that file,
  and no other file components;
- atlag: its version, its purl, the sha256 of the program's file, that file
  as where it is found, and the source tarball by its sha256, where that is
  given;
- the glibc of the .deb's Built-Using, where that is given, as a Debian
  source package's purl, and no other glibc;
- unique bom-refs, each with one entry in dependencies, every entry's refs
  resolving, and every component reached from the download.
"""

import hashlib
import json
import re

PROGRAM = re.compile(r"^((usr/)?bin/)?atlag(\.exe)?$")
# hashlib's names of CycloneDX's algorithms: any that a bill gives is checked.
ALGORITHMS = {
    "MD5": "md5", "SHA-1": "sha1", "SHA-256": "sha256", "SHA-384": "sha384", "SHA-512": "sha512",
    "SHA3-256": "sha3_256", "SHA3-384": "sha3_384", "SHA3-512": "sha3_512",
}


def purl_part(text):
    """TEXT as a package URL's name or version in canonical form (ECMA-427):
    every byte percent-encoded but letters, digits, ".-_~" and the colon."""
    keep = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_~:"
    return "".join(c if c in keep else "".join(f"%{b:02X}" for b in c.encode()) for c in text)


def unique_keys(pairs):
    # Parsers differ on which of two equal keys wins: a bill with one is refused.
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError(f"the key {json.dumps(key)} twice in one object")
        seen[key] = value
    return seen


class Bill:
    def __init__(self):
        self.faults = []

    def fault(self, text):
        self.faults.append(text)

    def hashes(self, where, component, data):
        """The component's hashes are those of DATA, a file's bytes: one
        SHA-256, and every other one it gives checked too."""
        hashes = component.get("hashes")
        if not isinstance(hashes, list) or not hashes:
            self.fault(f"{where} has no hashes")
            return
        sha256 = []
        for h in hashes:
            if not isinstance(h, dict) or not isinstance(h.get("alg"), str) or not isinstance(h.get("content"), str):
                self.fault(f"{where} has a hash that is not an alg and a content: {json.dumps(h)}")
                continue
            alg = ALGORITHMS.get(h["alg"])
            if alg is None:
                self.fault(f"{where} has a {json.dumps(h['alg'])} hash, which this cannot check")
                continue
            real = hashlib.new(alg, data).hexdigest()
            if h["alg"] == "SHA-256":
                sha256.append(h["content"])
            if h["content"] != real:
                self.fault(f"{where} gives {h['alg']} {json.dumps(h['content'])}, but it has {real}")
        if len(sha256) != 1:
            self.fault(f"{where} gives {len(sha256)} SHA-256 hashes, not one")


def components(bom, where=""):
    """Every component below BOM, wherever it is nested (the tools' and the
    formulation's too), with where it is."""
    found = []

    def walk(node, where):
        if isinstance(node, dict):
            for key, value in node.items():
                if key == "components" and isinstance(value, list):
                    for i, c in enumerate(value):
                        if isinstance(c, dict):
                            found.append((f"{where}/components/{i}", c))
                walk(value, f"{where}/{key}")
        elif isinstance(node, list):
            for i, value in enumerate(node):
                walk(value, f"{where}/{i}")

    walk(bom, where)
    return found


def bom_refs(bom, bill):
    refs = {}

    def walk(node, where):
        if isinstance(node, dict):
            ref = node.get("bom-ref")
            if ref is not None:
                if not isinstance(ref, str):
                    bill.fault(f"{where}/bom-ref is not a string")
                elif ref in refs:
                    bill.fault(f"{where}/bom-ref {json.dumps(ref)} is also at {refs[ref]}")
                else:
                    refs[ref] = f"{where}/bom-ref"
            for key, value in node.items():
                walk(value, f"{where}/{key}")
        elif isinstance(node, list):
            for i, value in enumerate(node):
                walk(value, f"{where}/{i}")

    walk(bom, "")
    return refs


def check(bill_data, download, download_data, files, listed, version, source_sha256=None, built_using=None):
    """The bill BILL_DATA (its bytes) of the download named DOWNLOAD, whose
    bytes are DOWNLOAD_DATA and whose files are FILES (each path as
    packaging/contents names it, and its bytes), LISTED the paths that
    packaging/contents gives its kind; with the sha256 of the source tarball
    and the glibc version of the .deb's Built-Using where they are given.
    Returns its faults, and a line that says what it holds when it has none."""
    bill = Bill()
    try:
        bom = json.loads(bill_data.decode("utf-8"), object_pairs_hook=unique_keys,
                         parse_constant=lambda c: bill.fault(f"a number {c}, which JSON has not"))
    except (ValueError, UnicodeDecodeError, RecursionError) as e:
        return [f"not JSON: {e}"], None
    if not isinstance(bom, dict):
        return ["not a JSON object"], None

    if bom.get("bomFormat") != "CycloneDX" or bom.get("specVersion") != "1.6":
        bill.fault(f"not CycloneDX 1.6: bomFormat {json.dumps(bom.get('bomFormat'))}, "
                   f"specVersion {json.dumps(bom.get('specVersion'))}")
    metadata = bom.get("metadata")
    subject = metadata.get("component") if isinstance(metadata, dict) else None
    if not isinstance(subject, dict):
        bill.fault("no metadata.component: the bill does not say what it describes")
        subject = {}
    else:
        if subject.get("name") != download:
            bill.fault(f"metadata.component is {json.dumps(subject.get('name'))}, not {download}")
        if subject.get("type") != "file":
            bill.fault(f"metadata.component is of type {json.dumps(subject.get('type'))}, not file")
        bill.hashes("metadata.component", subject, download_data)

    # The files, each once, by its path and its sha256.
    everything = [("/metadata/component", subject)] + components(bom)
    # What the bill says the download is made of, not the tools that made it.
    inventory = [("/metadata/component", subject)] + components(subject, "/metadata/component") \
        + components({"components": bom.get("components")})
    named = {}
    for where, c in everything:
        if c.get("type") != "file" or c is subject:
            continue
        if not any(c is i for _, i in inventory):
            bill.fault(f"{where} is a file {json.dumps(c.get('name'))} outside the bill's components")
            continue
        name = c.get("name")
        if name not in listed:
            bill.fault(f"{where} is a file {json.dumps(name)}, which packaging/contents does not give it")
        elif name in named:
            bill.fault(f"{where} is {name} again, first at {named[name]}")
        elif name not in files:
            bill.fault(f"{where} is a file {name}, which {download} does not hold")
        else:
            named[name] = where
            bill.hashes(f"the file {name}", c, files[name])
    for path in listed:
        if path not in named:
            bill.fault(f"no file component {path}")

    # atlag, and its program.
    atlags = [(w, c) for w, c in inventory if c.get("name") == "atlag" and c.get("type") == "application"]
    program = next((p for p in listed if PROGRAM.match(p)), None)
    if len(atlags) != 1:
        bill.fault(f"{len(atlags)} application components named atlag, not one")
    elif program is None or program not in files:
        bill.fault(f"{download} holds no program")
    else:
        where, atlag = atlags[0]
        if atlag.get("version") != version:
            bill.fault(f"atlag's version is {json.dumps(atlag.get('version'))}, not {version}")
        purl = f"pkg:generic/atlag@{purl_part(version)}"
        if atlag.get("purl") != purl:
            bill.fault(f"atlag's purl is {json.dumps(atlag.get('purl'))}, not {purl}")
        bill.hashes("atlag", atlag, files[program])
        evidence = atlag.get("evidence")
        occurrences = evidence.get("occurrences") if isinstance(evidence, dict) else None
        locations = [o.get("location") for o in occurrences if isinstance(o, dict)] \
            if isinstance(occurrences, list) else []
        if locations != [program]:
            bill.fault(f"atlag is found at {json.dumps(locations)}, not [\"{program}\"]")
        if source_sha256:
            refs = atlag.get("externalReferences")
            sources = [r for r in refs if isinstance(r, dict) and r.get("type") == "source-distribution"] \
                if isinstance(refs, list) else []
            tarball = f"atlag-{version}.tar.gz"
            if len(sources) != 1:
                bill.fault(f"atlag has {len(sources)} source-distribution references, not one")
            elif sources[0].get("url") != tarball:
                bill.fault(f"atlag's source is {json.dumps(sources[0].get('url'))}, not {tarball}")
            else:
                hashes = sources[0].get("hashes")
                sums = [h.get("content") for h in hashes if isinstance(h, dict) and h.get("alg") == "SHA-256"] \
                    if isinstance(hashes, list) else []
                if sums != [source_sha256]:
                    bill.fault(f"atlag's source {tarball} is given the SHA-256 {json.dumps(sums)}, not {source_sha256}")

    # The C library of the .deb's Built-Using, and no other.
    if built_using:
        purl = f"pkg:deb/debian/glibc@{purl_part(built_using)}?arch=source&distro=debian-12"
        libc = [(w, c) for w, c in inventory if c.get("purl") == purl]
        if not libc:
            bill.fault(f"no component has the purl {purl}, the glibc of the Built-Using")
        for where, c in libc:
            if c.get("name") != "glibc" or c.get("version") != built_using:
                bill.fault(f"{where} has glibc's purl, but is {json.dumps(c.get('name'))} {json.dumps(c.get('version'))}")
        for where, c in everything:
            p = c.get("purl")
            if isinstance(p, str) and p.startswith("pkg:deb/debian/glibc@") and p != purl:
                bill.fault(f"{where} names another glibc, {json.dumps(p)}")

    # What depends on what: an entry for every bom-ref, from the download down.
    refs = bom_refs(bom, bill)
    for where, c in inventory:
        if not isinstance(c.get("bom-ref"), str):
            bill.fault(f"{where} ({json.dumps(c.get('name'))}) has no bom-ref, so no place in the dependencies")
    entries = {}
    dependencies = bom.get("dependencies")
    if not isinstance(dependencies, list):
        bill.fault("no dependencies")
        dependencies = []
    for i, d in enumerate(dependencies):
        ref = d.get("ref") if isinstance(d, dict) else None
        needs = d.get("dependsOn", []) if isinstance(d, dict) else None
        if not isinstance(ref, str) or not isinstance(needs, list):
            bill.fault(f"/dependencies/{i} is not a ref with a list dependsOn")
            continue
        if ref not in refs:
            bill.fault(f"/dependencies/{i} is of {json.dumps(ref)}, which no bom-ref is")
        if ref in entries:
            bill.fault(f"/dependencies/{i}: a second entry of {json.dumps(ref)}")
        entries[ref] = needs
        for n in needs:
            if n not in refs:
                bill.fault(f"/dependencies/{i}: {json.dumps(ref)} depends on {json.dumps(n)}, which no bom-ref is")
    for ref in refs:
        if ref not in entries:
            bill.fault(f"the bom-ref {json.dumps(ref)} has no entry in dependencies")
    top = subject.get("bom-ref")
    reached, todo = set(), [top] if isinstance(top, str) else []
    while todo:
        ref = todo.pop()
        if ref not in reached:
            reached.add(ref)
            todo.extend(n for n in entries.get(ref, []) if isinstance(n, str))
    for where, c in inventory:
        ref = c.get("bom-ref")
        if isinstance(ref, str) and ref not in reached:
            bill.fault(f"{where} ({json.dumps(ref)}) is not reached from the download in the dependencies")

    return bill.faults, (f"names {download} and its {len(named)} files by their sha256, atlag {version} "
                         f"by its purl and {program}" + (", the source tarball" if source_sha256 else "")
                         + (f", glibc {built_using}" if built_using else "")
                         + "; every bom-ref in the dependencies, from the download down")
