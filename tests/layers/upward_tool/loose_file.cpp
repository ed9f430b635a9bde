// A source at the top of the tool, in no folder and so in no layer.
