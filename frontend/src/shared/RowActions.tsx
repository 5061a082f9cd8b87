import type { LucideIcon } from 'lucide-react';
import { bodyCellClass } from './styles';
import { IconActionButton, type IconActionVariant } from './tableParts';

export interface RowAction {
  label: string;
  icon: LucideIcon;
  variant: IconActionVariant;
  onClick: () => void;
  disabled?: boolean;
}

export interface RowActionsProps {
  /** The row's buttons in order; a false entry is an action the row does not offer. */
  actions: readonly (RowAction | false)[];
  /** A row on view shows its buttons dimmed until it is hovered; a row being edited shows them plainly. */
  dimmed?: boolean;
}

/** The "操作" cell of a list table's row: one icon button per action, at the row's end. */
export function RowActions({ actions, dimmed = true }: RowActionsProps) {
  const group = dimmed
    ? 'inline-flex gap-1 opacity-70 transition-opacity group-hover:opacity-100'
    : 'inline-flex gap-1';
  return (
    <td className={`${bodyCellClass} text-right`}>
      <div className={group}>
        {actions.map((action) =>
          action ? (
            <IconActionButton
              key={action.label}
              label={action.label}
              variant={action.variant}
              disabled={action.disabled}
              onClick={action.onClick}
            >
              <action.icon size={17} />
            </IconActionButton>
          ) : null,
        )}
      </div>
    </td>
  );
}
