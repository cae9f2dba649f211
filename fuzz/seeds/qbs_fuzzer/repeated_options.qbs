qbxconv "a.cfg" "b.svf" "c.qbx" -ISDR -IRTI -FPDR -FXYZ -EB -EL -QW
