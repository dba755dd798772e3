# Reads each file named as one JSON document, as strictly as python's json module can: the bytes
# must be UTF-8, no string may hold a raw control character or a lone surrogate, and NaN,
# Infinity and repeated keys are refused. Prints, per file, what it read as one line of ASCII
# JSON, or "ERROR" and why, and stops. With --lines, each line of a file is a document of its own.
import json
import sys


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key repeated in " + repr(keys))
    return dict(pairs)


def no_lone_surrogates(v):
    if isinstance(v, str):
        v.encode("utf-8")  # refuses a lone surrogate
    elif isinstance(v, list):
        for x in v:
            no_lone_surrogates(x)
    elif isinstance(v, dict):
        for k, x in v.items():
            no_lone_surrogates(k)
            no_lone_surrogates(x)
    return v


def loads(text):
    """One JSON document, read strictly."""
    return no_lone_surrogates(json.loads(text, parse_constant=refuse_constant, object_pairs_hook=unique_keys))


def read(text):
    return json.dumps(loads(text), ensure_ascii=True)


def main(args):
    lines = args[:1] == ["--lines"]
    for path in args[1:] if lines else args:
        try:
            text = open(path, "rb").read().decode("utf-8")
            # Only "\n" ends a line: U+2028 and the like are characters of a document's strings.
            docs = [d for d in text.split("\n") if d] if lines else [text]
            for doc in docs:
                print(read(doc))
        except Exception as e:  # every failure is reported as the document's line
            print("ERROR " + path.encode("ascii", "backslashreplace").decode() + ": " + type(e).__name__ + ": "
                  + str(e).encode("ascii", "backslashreplace").decode())
            sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
