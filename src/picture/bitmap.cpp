// The picture type lives here.
